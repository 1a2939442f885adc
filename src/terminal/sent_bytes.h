#pragma once
// What the terminal's writer reports as it goes: the bytes it sends, and the
// moments when everything is drawn. The program itself (sent_bytes.cpp)
// notes nothing and paces its renders as it asks. The tests link their own
// (tests/support/seams/sent_notes.cpp, top CMakeLists.txt:
// VERLA_REPLACED_BY_TESTS): a test that records the terminal then knows when
// a screen is complete from the program itself, not from a pause in the
// bytes, and can stretch the pace of the renders.
#include <cstddef>
#include <cstdint>

namespace verla::terminal {

// At the terminal's start.
void OpenSentNotes();
// Bytes written to the terminal (signal-safe).
void CountSent(std::size_t bytes);
// Everything is drawn: the program waits for a key, or the terminal is
// given back (signal-safe).
void NoteSent();
// The least time between two renders while the program works, given the
// program's own choice.
std::int64_t RenderIntervalMs(std::int64_t programs);

}  // namespace verla::terminal
