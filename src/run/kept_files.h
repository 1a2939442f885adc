#pragma once
// The small files an unattended run keeps for itself beside VERLA.SYS (the
// scan's checkpoints, the history's records): the board's user's alone, or
// on a board shared with its group (board_sharing.h) the group's, as the
// lock file is (0660, and one of a member's run is read). Read and replaced
// while the run holds the board's lock.
//
// Nothing of them ever stops a run: a file that cannot be read, is not the
// board user's alone (or the group's), is larger than any such file, or
// whose replacement fails, is as if there were none, and the old file then
// stands whole.
#include <cstddef>
#include <string>
#include <string_view>

namespace verla::run {

// The file's bytes; empty where it cannot be read, is not one of the
// board's own, or holds more than `largest` bytes.
std::string ReadKeptFile(const char* name, std::size_t largest);

// Replaces the file by these bytes: written, flushed to the disk and
// renamed over the old one; nothing where any of that fails.
void ReplaceKeptFile(const char* name, std::string_view bytes);

}  // namespace verla::run
