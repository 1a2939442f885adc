#pragma once
// The checked-operation rule. A failed file operation stops the run on the
// spot with "Runtime error NNN at SSSS:OOOO." and the error number as exit
// code; nothing is retried. Every call site has a fixed Location, all of them
// listed in records/locations.h.
#include <cstdint>
#include <string>

namespace verla {

// A fixed identification of the call site of a checked operation, printed
// as two groups of four hexadecimal digits.
struct Location {
  std::uint16_t segment;
  std::uint16_t offset;
  friend constexpr bool operator==(const Location&, const Location&) = default;
};

// The failure line for an error number and a location.
std::string RuntimeErrorLine(int error, Location where);

// Writes the failure line (on the screen at the cursor, and on standard
// output when that is not the terminal) and stops the run with the error
// number as exit code.
[[noreturn]] void RuntimeError(int error, Location where);

// The result test that follows every file operation.
inline void CheckIo(int error, Location where) {
  if (error != 0) RuntimeError(error, where);
}

}  // namespace verla
