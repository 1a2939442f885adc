#pragma once
// Taking a copied log away after its backup, without losing a line that a
// node appends to it meanwhile.
#include <string_view>

#include "file/file_ops.h"

namespace verla::file {

// The log is first renamed aside in one step, so a writer that opens the log
// by name from then on starts a new one; the renamed file is watched until
// no process the system lets us see holds it open for writing and its length
// is stable; every byte found past the copied length is appended to the
// log's name; then the renamed file is deleted.
//
// copied is the stamp of the log as the copy saw it at its end. A log that a
// program holds open for writing is not taken away (InUse); nor is one that
// was replaced or rewritten rather than appended to (Changed), which is put
// back under its name. Counted as an erase; any failure is an error number.
enum class LogTakeAway { Deleted, InUse, Changed };
[[nodiscard]] int TakeAwayCopiedLog(std::string_view dosName, const FileStamp& copied, LogTakeAway& outcome);

}  // namespace verla::file
