#pragma once
// Reading a file in large blocks, for the log scan: no line is cut here and
// nothing is copied but by the kernel into the caller's buffer. A stream
// (standard input, a pipe, a device) is read from where it stands; a regular
// file can also be read at any offset, from several threads at once.
//
// Each read is one block read of the file layer: it returns an error number
// (0 on success) and a test can make the nth one fail (file/file_ops.h).
#include <cstddef>
#include <cstdint>

#include "file/file_ops.h"

namespace verla::file {

// True, with its size, when the open file is a regular file (not a pipe,
// a device or a terminal).
bool IsRegularFile(const File& f, std::int64_t& bytes);

// One read of at most `want` bytes from where the file stands; got is 0 at
// its end.
[[nodiscard]] int ReadNextBlock(File& f, void* data, std::size_t want, std::size_t& got);

// One read of at most `want` bytes at `offset`, leaving where the file
// stands as it was; got is 0 at its end. Any number of threads may read the
// same file at once.
[[nodiscard]] int ReadBlockAt(const File& f, std::int64_t offset, void* data, std::size_t want, std::size_t& got);

}  // namespace verla::file
