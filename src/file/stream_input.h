#pragma once
// Inside the file layer: reading and writing what may have to wait for its
// other side (a pipe, a FIFO, a terminal, a device) without ever waiting
// blind, and the program's own terminal seen as the console (see
// file/console_bridge.h).
#include <cstddef>
#include <string_view>

#include "file/file_state.h"

namespace verla::file {

// How long a wait on a pipe, FIFO, terminal or device lasts before it looks
// for Ctrl-Break again.
inline constexpr int kWaitSliceMs = 20;

// Waits until fd is ready for the events (poll's), or has an end or an error
// that the transfer that follows meets; looks for Ctrl-Break after every
// slice.
void WaitFor(int fd, short events);

// Returns once the file has something to read, or its end or an error that
// the read meets; until then looks for Ctrl-Break every few milliseconds.
// A regular file returns at once.
void WaitToRead(const FileState& f);

// Writes everything. To a stream it goes in pieces of at most PIPE_BUF
// bytes, each once the other side has room, so not even a descriptor that
// blocks keeps the program from Ctrl-Break.
int WriteAll(int fd, const char* data, std::size_t count, std::size_t& put, bool isStream);

// Whether a descriptor just opened for reading is the program's terminal,
// whose lines come from the console; and one opened by its name for writing,
// whose text goes to the screen.
bool ReadsTheConsole(int fd);
bool WritesTheConsole(int fd);

// For a file that is the program's terminal (readsConsole): the next bytes
// typed, at most `want`; 0 once a Ctrl-Z has ended the typing.
std::size_t ReadTyped(void* data, std::size_t want);

// Whether text written to the file goes to the console's screen instead of
// its descriptor (standard output on a terminal, or the terminal by name).
bool GoesToScreen(const FileState& f);
void SendToScreen(std::string_view text);

}  // namespace verla::file
