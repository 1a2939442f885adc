// Every process-wide object of src/run/process_state.h (but the terminal's,
// its clock apart, and the history's) back as a fresh process has it, and
// the tests' own seams cleared.
#include <cstring>
#include <optional>

#include "analysis/progress.h"
#include "analysis/scanner_testing.h"
#include "analysis/window_scan_testing.h"
#include "backup/backup_log.h"
#include "console/console.h"
#include "console/window_kit.h"
#include "file/console_bridge.h"
#include "file/copy_record.h"
#include "file/file_ops.h"
#include "records/activity_tallies.h"
#include "records/config_record.h"
#include "stop/stop_testing.h"
#include "support/seams/fault_injection.h"
#include "support/seams/fixed_today.h"
#include "support/seams/moments.h"
#include "support/test_support.h"
#include "terminal/terminal_state.h"
#include "terminal/terminal_testing.h"

namespace verla {

void ResetProcessState() {
  std::memset(static_cast<void*>(&gConfig), 0, sizeof gConfig);
  std::memset(static_cast<void*>(&gTallies), 0, sizeof gTallies);
  analysis::ResetSpinner();
  analysis::SetScanSettings(std::nullopt);
  analysis::ForceVectorPass(std::nullopt);

  console::SetBackend(nullptr);
  console::ResetScreen(console::TheScreen());
  console::TheScreen().cursor = console::CursorShape{};
  console::ClearBreak();
  console::TheWindowKit().stack.clear();

  file::ClearFaults();
  file::TraceOperations(false);
  file::SetFreeSpaceOverride(std::nullopt);
  file::SetPauseHook(nullptr);
  file::RemovePendingTemporaries();
  file::KeepCopyRecordOnStop();  // a record an earlier case made is not this one's to remove
  file::ForgetLastOperation();
  file::ForgetConsoleInputEnd();
  SetTodayOverride(std::nullopt);
  stop::ResetStopState();
  backup::SetAfterCopyHook(nullptr);
  backup::SetRefusalExitCode(0);
  terminal::gTerminal.clock = nullptr;
}

}  // namespace verla
