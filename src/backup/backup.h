#pragma once
// Stage: the weekly backup of the activity log.
namespace verla {
void BackupActivityLog();
}
