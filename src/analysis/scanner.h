#pragma once
// Stage: read the activity log named by gConfig.ActivityLogPath and add its
// counts to gTallies.
namespace verla {
void ScanActivityLog();
}
