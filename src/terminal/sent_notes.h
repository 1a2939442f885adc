#pragma once
// What a build with the tests tells about the bytes sent to the terminal
// (never an installed build): with VERLA_TEST_SENT_NOTES naming a file, the
// number of bytes sent so far is appended to it, one line each time, whenever
// the program waits for a key with everything drawn, and once more when the
// terminal is given back. A test that records the terminal then knows when a
// screen is complete from the program itself, not from a pause in the bytes.
#include <cstddef>

namespace verla::terminal {

inline constexpr const char kSentNotesVariable[] = "VERLA_TEST_SENT_NOTES";

// Opens the notes file named by the variable (at the terminal's start).
void OpenSentNotes();
// Bytes written to the terminal (signal-safe).
void CountSent(std::size_t bytes);
// Appends the count when it changed since the last note (signal-safe).
void NoteSent();

}  // namespace verla::terminal
