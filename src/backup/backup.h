#pragma once
// Stage: the weekly backup of the activity log.
namespace verla {
void BackupActivityLog();
// Before the scan: the logs that stopped runs left renamed aside beside the
// activity log go back to it, or are removed when their backup holds them.
void SettleSetAsideLogs();
}  // namespace verla
