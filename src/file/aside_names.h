#pragma once
// Inside the file layer: the names a log taken away is renamed to beside
// its own, which say what of it a backup holds, so that a later run can
// settle it when the run that renamed it did not finish.
#include <cstdint>
#include <string>
#include <string_view>

namespace verla::file {

// What such a name records after the run's identity:
// "+C+E+NAME": its first C bytes are those of the backup NAME that end at
// its byte E (its end when it was made: a backup only grows at its end),
// and the rest is nowhere else; "+C+NAME", of earlier versions: the same,
// ending at the backup's end; "=X": its first X bytes are in a backup or back in the
// log, and it is kept only to see whether a writer the run could not look
// at adds to it. Names of earlier versions record neither.
inline constexpr char kInBackupMark = '+';
inline constexpr char kAccountedMark = '=';
// "~X": a second name of a log that lines were put back ahead of (the log
// at the name replaced it): its first X bytes are in the log now, and what
// a writer that held it added since belongs at the log's end.
// "~X~Y~S~I": the same while its bytes [X, Y) are forwarded to the log,
// the file of inode I, then S bytes long: they are all at the log's byte S
// once the write is done, and the name becomes "~Y" after it. A run stopped
// in between leaves this name; the next run tells from the log's bytes at S
// which of the two counts holds.
inline constexpr char kReplacedMark = '~';

struct AsideName {
  long pid = 0;
  std::string start;
  char kind = 0;  // kInBackupMark, kAccountedMark, kReplacedMark or 0 (not recorded)
  std::int64_t bytes = 0;
  std::int64_t backupEnd = -1;  // -1: the backup's end, wherever it is now
  std::string backup;
  // A forwarding under way ("~X~Y~S~I"): its end Y (-1: none), where in the
  // log it goes and which file the log was.
  std::int64_t forwardEnd = -1;
  std::int64_t forwardAt = 0;
  std::uint64_t forwardInode = 0;
};

// The record "+C+E+NAME" that follows the run's identity and the random part.
std::string InBackupRecord(std::int64_t bytes, std::int64_t backupEnd, std::string_view backupName);
// The record "~X~Y~S~I" of a forwarding under way.
std::string ForwardingRecord(std::int64_t from, std::int64_t to, std::int64_t at, std::uint64_t inode);
// The name of an aside file whose record is recordLength long, with the
// record "=X" (or mark X) in its place.
std::string AccountedName(const std::string& aside, std::size_t recordLength, std::int64_t bytes,
                          char mark = kAccountedMark);

// A name beside the log (base) that a run renamed it to; false for others.
bool ParseAsideName(std::string_view name, const std::string& base, AsideName& out);

}  // namespace verla::file
