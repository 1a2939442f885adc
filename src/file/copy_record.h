#pragma once
// The note a backup's copy leaves beside the backup while it is under way:
// how long the backup was before the copy and which log is copied into it.
// A run killed between its copy and the log's deletion leaves it, so that
// the next run knows, by the log's identity and not by bytes that look
// alike, that what lies past that length is this very log's copy.
#include <cstdint>
#include <string_view>

#include "file/file_ops.h"

namespace verla::file {

struct CopyRecord {
  std::int64_t backupSize = 0;  // the backup's length before the copy
  std::uint64_t device = 0;     // the log copied
  std::uint64_t inode = 0;
  std::int64_t bornNs = 0;  // when the log was made, where the system says (0 otherwise)
  friend bool operator==(const CopyRecord&, const CopyRecord&) = default;
};

// The identity of an open log as a record holds it.
[[nodiscard]] int LogIdentity(File& log, CopyRecord& identity);
// Written beside the backup (".NAME.verla-copy", the run's user's, 0600)
// through a temporary, flushed to the disk and renamed: the record is whole
// or absent. A directory that takes no new file (the backup is then written
// in place), or another user's file or a directory at the record's name,
// leaves none, and no error: a rerun then keeps the whole backup. Counted
// as a create.
//
// From then on, until KeepCopyRecordOnStop, a run that ends on a stop it
// handles (a failed operation, Ctrl-C, a signal) removes the record: the
// backup at its name is still as it was before the copy. Once the backup
// may hold any byte of the copy, the record must outlive every way out.
[[nodiscard]] int WriteCopyRecord(std::string_view backupName, const CopyRecord& record);
void KeepCopyRecordOnStop();
// Again removed by a stop: the copy was given up and the backup left as it was.
void RemoveCopyRecordOnStop();
// The record beside the backup, found only when it is a regular file of the
// user the run works as, of one link, that no one else may read or write,
// and holds a record (never through a symbolic link); none where the
// backup's directory cannot be reached. Counted as an open.
[[nodiscard]] int ReadCopyRecord(std::string_view backupName, bool& found, CopyRecord& record);
// Removes it; none, one the directory does not let this user remove (a
// directory that takes no change), or a directory at its name, is no error.
// Counted as an erase.
[[nodiscard]] int RemoveCopyRecord(std::string_view backupName);

}  // namespace verla::file
