// The program's check before each file operation: the operation is noted
// for the failure line and goes ahead. The tests link a check of their own
// in place of this file, one that counts the operations and can make any of
// them fail (top CMakeLists.txt: VERLA_REPLACED_BY_TESTS).
#include "file/dos_error.h"
#include "file/operation_count.h"

namespace verla::file {

int CountOperation(Op op, const FileState& f, bool* /*shortTransfer*/) {
  NoteOperation(op, f);
  return kOk;
}

int CountOperation(Op op, std::string_view dosName) {
  NoteOperation(op, dosName);
  return kOk;
}

std::optional<std::int64_t> FreeSpaceOverride() { return std::nullopt; }

}  // namespace verla::file
