#pragma once
// Taking a copied log away after its backup, without losing a line that a
// node appends to it meanwhile.
#include <cstdint>
#include <string_view>

#include "file/file_ops.h"

namespace verla::file {

// The log is first renamed aside in one step, so a writer that opens the log
// by name from then on starts a new one; the renamed file is watched until
// no process the system lets us see holds it open for writing and its length
// is stable; every byte found past the copied length goes back to the log's
// name ahead of the lines the new log has had since; then the renamed file
// is deleted. When a process the run may not look into (another user's,
// when the run is not root) could be writing it, the renamed file is kept
// instead (KeptAside), for the next run to see whether it grew.
//
// copied is the stamp of the log as the copy saw it at its end, and
// backupName the backup that holds those bytes up to its byte backupEnd
// (its size once the copy was stored): the renamed
// file's name records both, so that a run stopped part way (kill -9) leaves
// a file the next run can settle (SettleSetAsideLogs, file/log_settle.h). A
// log that a program holds open for writing is not taken away (InUse); nor
// is one that was replaced or rewritten rather than appended to (Changed),
// which is put back under its name. Counted as an erase; any failure is an
// error number.
enum class LogTakeAway { Deleted, KeptAside, InUse, Changed };
[[nodiscard]] int TakeAwayCopiedLog(std::string_view dosName, const FileStamp& copied, std::string_view backupName,
                                    std::int64_t backupEnd, LogTakeAway& outcome);

}  // namespace verla::file
