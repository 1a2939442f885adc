#include "run/failure.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "console/console.h"
#include "file/file_ops.h"

namespace verla::run {

namespace {
StopHook g_stopHook = nullptr;
std::vector<ExitTask>& Tasks() {
  static std::vector<ExitTask> tasks;
  return tasks;
}
bool g_exitTasksRun = false;
}  // namespace

std::string RuntimeErrorLine(int error, Location where) {
  char line[64];
  std::snprintf(line, sizeof line, "Runtime error %03d at %04X:%04X.", error,
                static_cast<unsigned>(where.segment), static_cast<unsigned>(where.offset));
  return line;
}

void SetStopHook(StopHook hook) { g_stopHook = hook; }

void AddExitTask(ExitTask task) { Tasks().push_back(task); }

void RunExitTasks(bool clearedScreen) {
  if (g_exitTasksRun) return;
  g_exitTasksRun = true;
  auto& tasks = Tasks();
  for (auto it = tasks.rbegin(); it != tasks.rend(); ++it) (*it)(clearedScreen);
}

void StopRun(int exitCode, bool clearedScreen) {
  if (g_stopHook != nullptr) {
    g_stopHook(exitCode);
    std::abort();  // a stop hook must not return
  }
  file::RemovePendingTemporaries();
  RunExitTasks(clearedScreen);
  std::fflush(stdout);
  std::_Exit(exitCode);
}

void RuntimeError(int error, Location where) {
  const std::string line = RuntimeErrorLine(error, where);
  auto& screen = console::TheScreen();
  console::PutText(screen, line);
  console::NewLine(screen);
  if (auto* backend = console::CurrentBackend()) backend->ScreenChanged(screen);
  // On the terminal the grid shows the line; when standard output goes
  // elsewhere (a pipe, a file) the line is written there as well.
  if (!isatty(STDOUT_FILENO)) {
    std::fputs(line.c_str(), stdout);
    std::fputs("\r\n", stdout);
    std::fflush(stdout);
  }
  StopRun(error);
}

}  // namespace verla::run
