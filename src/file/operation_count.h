#pragma once
// Inside the file layer: every operation is counted here, a fault a test
// injected for it is returned (0 for none), and what it works on is noted for
// the line that tells what failed. Safe from several threads.
#include <optional>
#include <string>
#include <string_view>

#include "file/file_ops.h"

namespace verla::file {

// An operation on an open file, noted by address so that reading a line
// copies nothing. shortTransfer, when given, is set for a block transfer a
// test cut short.
int CountOperation(Op op, const FileState& f, bool* shortTransfer = nullptr);
// An operation on a name (an open, an erase, a stat).
int CountOperation(Op op, std::string_view dosName);

// The host path the last operation stood for, once known; and whether it
// was a write (a Close, after the file is gone).
void NoteHostPath(const std::string& hostPath);
void NoteWriting(bool writing);
// The file is being emptied or closed: if the last operation worked on it,
// its names are kept for the failure line.
void Disown(const FileState& f);

// The free space a test fixed for every existing drive.
std::optional<std::int64_t> FreeSpaceOverride();

}  // namespace verla::file
