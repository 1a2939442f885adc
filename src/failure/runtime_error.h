#pragma once
// The checked-operation rule. A failed file operation stops the run on the
// spot with "Runtime error NNN at SSSS:OOOO." and the error number as exit
// code; nothing is retried. Every call site has a fixed Location, listed in
// its stage's table (failure/call_sites.h).
#include <cstdint>
#include <string>
#include <string_view>

#include "file/file_ops.h"

namespace verla {

// A fixed identification of the call site of a checked operation, printed
// as two groups of four hexadecimal digits, with what the operation there
// does in a few words ("open the activity log") for the line that tells a
// sysop what failed. Two locations are the same when their numbers are.
struct Location {
  std::uint16_t segment;
  std::uint16_t offset;
  const char* doing = "";
  friend constexpr bool operator==(const Location& a, const Location& b) {
    return a.segment == b.segment && a.offset == b.offset;
  }
};

// The failure line for an error number and a location.
std::string RuntimeErrorLine(int error, Location where);

// The plain line that says what failed, for standard error once the
// terminal is restored: "verla: cannot open the activity log
// C:\WC30\ACTIVITY.001 (./C:/WC30/ACTIVITY.001): path not found; C: is not
// an entry of /srv/bbs". The name as the sysop wrote it, the host path it
// stood for, what the error number means and, for a name that was not
// found, which part of it is missing (looked up in the current directory
// now). No byte of a name is written as a control code.
std::string FailureDescription(int error, Location where, const file::OperationSubject& subject);

// Writes the failure line (on the screen at the cursor, and on standard
// output when that is not the terminal), leaves the line that says what
// failed for standard error, and stops the run with the error number as exit
// code. What failed is the last file operation, or the named file.
[[noreturn]] void RuntimeError(int error, Location where);
[[noreturn]] void RuntimeError(int error, Location where, std::string_view dosName);

// The result test that follows every file operation.
inline void CheckIo(int error, Location where) {
  if (error != 0) RuntimeError(error, where);
}

}  // namespace verla
