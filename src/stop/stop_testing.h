#pragma once
#include <string>
#include <vector>

// Test seam of the stop layer: tests replace the process exit with a hook
// that throws RunStopped, so a stopped run returns to the test.
namespace verla::stop {

// The hook is called with the exit code and must not return. nullptr
// restores the real exit.
using StopHook = void (*)(int exitCode);
void SetStopHook(StopHook hook);

struct RunStopped {
  int exitCode;
};

// The line a stopped run leaves for standard error (empty: none).
const std::string& ClosingLine();
// The lines noted behind the final clear screen, in order.
const std::vector<std::string>& WipedNotes();

// Forgets the exit tasks, cleanups and console link registered so far, and
// that the exit tasks ran.
void ResetStopState();

}  // namespace verla::stop
