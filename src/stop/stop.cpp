/*
 * Keeps the process-wide record of what must happen when the run ends, and carries it out. Other
 * layers register cleanups, exit tasks and closing notes during the run; StopRun then works
 * through them and exits. A stop hook, when set, replaces that whole sequence, so nothing
 * registered runs.
 */
#include "stop/stop.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "stop/console_link.h"
#include "stop/stop_testing.h"

namespace verla::stop {

namespace {
constexpr int kMaxCleanups = 8;
}  // namespace

// Process-wide state of this layer (see run/process_state.h).
StopHook gStopHook = nullptr;
std::vector<ExitTask> gExitTasks;
bool gExitTasksRun = false;
std::string gClosingLine;
std::vector<std::string> gWipedNotes;
bool gWipedNotesShown = false;
Cleanup gCleanups[kMaxCleanups] = {};
volatile std::sig_atomic_t gCleanupCount = 0;

ConsoleLink* gConsoleLink = nullptr;
bool gReportLost = false;

void NoteLostReport() { gReportLost = true; }

void SetStopHook(StopHook hook) { gStopHook = hook; }

void WireConsoleLink(ConsoleLink* link) { gConsoleLink = link; }
ConsoleLink* WiredConsoleLink() { return gConsoleLink; }

void PollBreak() {
  if (gConsoleLink != nullptr) gConsoleLink->PollForBreak();
}

void AddCleanup(Cleanup cleanup) {
  for (int i = 0; i < gCleanupCount; ++i)
    if (gCleanups[i] == cleanup) return;
  if (gCleanupCount >= kMaxCleanups) std::abort();  // a fixed, small set of callers
  // The slot is written before the count that covers it; the other way round, a signal handler
  // walking the table in between could call a null pointer.
  gCleanups[gCleanupCount] = cleanup;
  gCleanupCount = gCleanupCount + 1;
}

void RunCleanups() {
  for (int i = gCleanupCount - 1; i >= 0; --i) gCleanups[i]();
}

void SetClosingLine(std::string line) { gClosingLine = std::move(line); }
const std::string& ClosingLine() { return gClosingLine; }
void NoteBehindTheClearScreen(std::string line) { gWipedNotes.push_back(std::move(line)); }
const std::vector<std::string>& WipedNotes() { return gWipedNotes; }
void SetWipedNotesShown(bool shown) { gWipedNotesShown = shown; }

void AddExitTask(ExitTask task) { gExitTasks.push_back(task); }

void RunExitTasks(bool clearedScreen) {
  if (gExitTasksRun) return;
  // Set before the loop, so a task that ends up here again does not start the list over.
  gExitTasksRun = true;
  for (auto it = gExitTasks.rbegin(); it != gExitTasks.rend(); ++it) (*it)(clearedScreen);
}

void ResetStopState() {
  gStopHook = nullptr;
  gConsoleLink = nullptr;
  gExitTasks.clear();
  gExitTasksRun = false;
  gClosingLine.clear();
  gWipedNotes.clear();
  gWipedNotesShown = false;
  // Old pointers stay in the table, but lookups and runs stop at the count.
  gCleanupCount = 0;
  gReportLost = false;
}

void StopRun(int exitCode, bool clearedScreen) {
  if (gStopHook != nullptr) {
    gStopHook(exitCode);
    std::abort();  // a stop hook must not return
  }
  RunCleanups();
  RunExitTasks(clearedScreen);  // the report's last line may be written here
  // Tested after the exit tasks because one of them may lose a line too; a nonzero code such as
  // 255 is kept.
  if (exitCode == 0 && gReportLost) exitCode = kLostReportExit;
  std::fflush(stdout);
  std::string told;
  if (!gClosingLine.empty()) told = gClosingLine + '\n';
  if (clearedScreen && gWipedNotesShown)
    for (const std::string& note : gWipedNotes) told += note + '\n';
  if (!told.empty()) {
    std::fputs(told.c_str(), stderr);
    std::fflush(stderr);
  }
  // _Exit skips atexit handlers and static destructors, so buffered output has to be flushed by
  // now.
  std::_Exit(exitCode);
}

}  // namespace verla::stop
