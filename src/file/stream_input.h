#pragma once
// Inside the file layer: reading what may have to wait for its other side
// (a pipe, a FIFO, a terminal, a device) without ever waiting blind, and
// reading the program's own terminal as the lines typed at the console.
#include <cstddef>

#include "file/file_ops.h"

namespace verla::file {

// Returns once the file has something to read, or its end or an error that
// the read meets; until then looks for Ctrl-Break every few milliseconds.
// A regular file returns at once.
void WaitToRead(const File& f);

// For a file that is the program's terminal (File::typed): the next bytes
// typed, at most `want`; 0 once a Ctrl-Z has ended the typing.
std::size_t ReadTyped(void* data, std::size_t want);

}  // namespace verla::file
