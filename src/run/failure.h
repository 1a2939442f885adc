#pragma once
// How a run ends early. A failed file operation stops the run on the spot
// with "Runtime error NNN at SSSS:OOOO." and the error number as exit code;
// Ctrl-Break stops it with 255. Nothing is retried.
#include <cstdint>
#include <string>

namespace verla::run {

// A fixed identification of the call site of a checked operation, printed
// as two groups of four hexadecimal digits.
struct Location {
  std::uint16_t segment;
  std::uint16_t offset;
};

// The failure line for an error number and a location.
std::string RuntimeErrorLine(int error, Location where);

// Ends the run with this exit code: pending temporary files are removed, the
// terminal is restored and the process exits. clearedScreen tells that the
// run ended on its final clear screen; otherwise what is on the screen stays.
[[noreturn]] void StopRun(int exitCode, bool clearedScreen = false);

// Writes the failure line (on the screen at the cursor, and on standard
// output when that is not the terminal) and stops the run with the error
// number as exit code.
[[noreturn]] void RuntimeError(int error, Location where);

// The result test that follows every file operation.
inline void CheckIo(int error, Location where) {
  if (error != 0) RuntimeError(error, where);
}

// Tests replace the process exit: the hook is called with the exit code and
// must not return (it throws RunStopped). Pass nullptr to restore.
using StopHook = void (*)(int exitCode);
void SetStopHook(StopHook hook);

struct RunStopped {
  int exitCode;
};

// Work to do on every way out of the run (restore the terminal, remove
// temporary files). Called once, in reverse order of registration, by
// StopRun and by a normal exit.
using ExitTask = void (*)(bool clearedScreen);
void AddExitTask(ExitTask task);
void RunExitTasks(bool clearedScreen);

}  // namespace verla::run
