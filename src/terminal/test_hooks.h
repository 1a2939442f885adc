#pragma once
// The terminal's hooks for the tests that run the program itself, honoured
// by a build with the tests only (never an installed build).
//
// The bytes sent: with VERLA_TEST_SENT_NOTES naming a file, the
// number of bytes sent so far is appended to it, one line each time, whenever
// the program waits for a key with everything drawn, and once more when the
// terminal is given back. A test that records the terminal then knows when a
// screen is complete from the program itself, not from a pause in the bytes.
#include <cstddef>
#include <cstdint>

namespace verla::terminal {

inline constexpr const char kSentNotesVariable[] = "VERLA_TEST_SENT_NOTES";

// Opens the notes file named by the variable (at the terminal's start).
void OpenSentNotes();
// Bytes written to the terminal (signal-safe).
void CountSent(std::size_t bytes);
// Appends the count when it changed since the last note (signal-safe).
void NoteSent();

// The least time between two renders while the program works: `programs`,
// or VERLA_TEST_RENDER_INTERVAL_MS when set. A test that judges every byte
// a run sends sets it long, so that how fast the machine is decides nothing
// (the screen is still drawn whenever the program waits for a key).
inline constexpr const char kRenderIntervalVariable[] = "VERLA_TEST_RENDER_INTERVAL_MS";
std::int64_t RenderIntervalMs(std::int64_t programs);

}  // namespace verla::terminal
