// The names a log taken away is renamed to, made and read back.
#include "file/aside_names.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>

#include "file/temporaries.h"

namespace verla::file {

namespace {

constexpr std::size_t kRandomLength = 6;  // the XXXXXX of mkostemp

bool ParseCount(std::string_view text, std::int64_t& value) {
  if (!AllDigits(text) || text.size() > 18) return false;
  value = std::stoll(std::string(text));
  return true;
}

// The counts of a record "~X" or "~X~Y~S~I" (text after the first mark).
bool ParseReplaced(std::string_view text, AsideName& out) {
  std::int64_t counts[3] = {};
  int n = 0;
  for (;;) {
    const auto mark = text.find(kReplacedMark);
    if (n == 3) {
      // An inode number takes up to 20 digits.
      if (mark != std::string_view::npos || !AllDigits(text) || text.size() > 20) return false;
      errno = 0;
      out.forwardInode = std::strtoull(std::string(text).c_str(), nullptr, 10);
      if (errno != 0) return false;
      ++n;
      break;
    }
    if (!ParseCount(text.substr(0, mark), counts[n])) return false;
    ++n;
    if (mark == std::string_view::npos) break;
    text.remove_prefix(mark + 1);
  }
  if (n != 1 && n != 4) return false;
  out.bytes = counts[0];
  if (n == 4) {
    if (counts[1] <= counts[0]) return false;
    out.forwardEnd = counts[1];
    out.forwardAt = counts[2];
  }
  return true;
}

}  // namespace

std::string ForwardingRecord(std::int64_t from, std::int64_t to, std::int64_t at, std::uint64_t inode) {
  return kReplacedMark + std::to_string(from) + kReplacedMark + std::to_string(to) + kReplacedMark +
         std::to_string(at) + kReplacedMark + std::to_string(inode);
}

std::string InBackupRecord(std::int64_t bytes, std::int64_t backupEnd, std::string_view backupName) {
  return kInBackupMark + std::to_string(bytes) + kInBackupMark + std::to_string(backupEnd) + kInBackupMark +
         std::string(backupName);
}

std::string AccountedName(const std::string& aside, std::size_t recordLength, std::int64_t bytes, char mark) {
  return aside.substr(0, aside.size() - recordLength) + mark + std::to_string(bytes);
}

bool ParseAsideName(std::string_view name, const std::string& base, AsideName& out) {
  const std::string lead = "." + base + kLogAsideMark;
  if (!name.starts_with(lead)) return false;
  std::string_view rest = name.substr(lead.size());
  const auto dot = rest.find('.');
  const auto dash = rest.find('-');
  if (dot == std::string_view::npos || dash == std::string_view::npos || dash < dot) return false;
  const std::string_view pid = rest.substr(0, dot), start = rest.substr(dot + 1, dash - dot - 1);
  if (!AllDigits(pid) || pid.size() > 9 || !AllDigits(start)) return false;
  rest.remove_prefix(dash + 1);
  if (rest.size() < kRandomLength) return false;
  for (char c : rest.substr(0, kRandomLength))
    if (std::isalnum(static_cast<unsigned char>(c)) == 0) return false;
  rest.remove_prefix(kRandomLength);
  out.pid = std::stol(std::string(pid));
  out.start.assign(start);
  out.kind = rest.empty() ? 0 : rest.front();
  if (out.kind == kAccountedMark) return ParseCount(rest.substr(1), out.bytes);
  if (out.kind == kReplacedMark) return ParseReplaced(rest.substr(1), out);
  if (out.kind != kInBackupMark) return rest.empty();
  rest.remove_prefix(1);
  const auto plus = rest.find(kInBackupMark);
  if (plus == std::string_view::npos || !ParseCount(rest.substr(0, plus), out.bytes)) return false;
  rest.remove_prefix(plus + 1);
  // A backup's own name holds no '+': one more tells where its bytes end.
  if (const auto end = rest.find(kInBackupMark); end != std::string_view::npos) {
    if (!ParseCount(rest.substr(0, end), out.backupEnd) || out.backupEnd < out.bytes) return false;
    rest.remove_prefix(end + 1);
  }
  out.backup.assign(rest);
  return !out.backup.empty();
}

}  // namespace verla::file
