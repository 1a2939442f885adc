#pragma once
// Inside the file layer: the check each operation makes before it starts
// (file/operation_check.cpp in the program; the tests link one that counts
// the operations and returns the fault a test injected, 0 for none), and the
// record of what the last operation worked on (file/last_operation.cpp), for
// the line that tells what failed.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "file/file_state.h"
#include "file/operation.h"

namespace verla::file {

// An operation on an open file. shortTransfer, when given, is set for a
// block transfer a test cut short. Safe from several threads.
int CountOperation(Op op, const FileState& f, bool* shortTransfer = nullptr);
// An operation on a name (an open, an erase, a stat).
int CountOperation(Op op, std::string_view dosName);
// The free space a test fixed for every existing drive (none in the program).
std::optional<std::int64_t> FreeSpaceOverride();

// The record: the operation and what it works on, an open file (noted by
// address) or a name.
void NoteOperation(Op op, const FileState& f);
void NoteOperation(Op op, std::string_view dosName);
// The host path the last operation stood for, once known; and whether it
// was a write (a Close, after the file is gone).
void NoteHostPath(const std::string& hostPath);
void NoteWriting(bool writing);
// The file is being emptied or closed: if the last operation worked on it,
// its names are kept for the failure line.
void Disown(const FileState& f);

}  // namespace verla::file
