#pragma once
// The unattended run in-process, on the console's headless backend: what it
// prints and what its failures say, each read back from a pipe of its own.
#include <string>

#include "common/clock.h"
#include "console/console.h"
#include "records/board_file.h"
#include "support/test_support.h"
#include "terminal/headless.h"

namespace verla::testing {

class HeadlessBatchTest : public RunFixture {
 protected:
  // Process-wide state as a fresh process has it, today Tuesday 22
  // December 2026, nothing unread in either pipe, the console headless.
  void Fresh() {
    FreshProcess();
    SetTodayOverride(CalendarDate{2026, 12, 22, 2});
    lines.Take();
    failures.Take();
    console::SetBackend(&headless);
  }

  BoardFile board;
  PipeStream lines, failures;
  terminal::HeadlessBackend headless{lines.fds[1], failures.fds[1]};
};

}  // namespace verla::testing
