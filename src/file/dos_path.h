#pragma once
// DOS-style names on the host file system.
//
// - A path field names its file by its text up to its first code 0;
//   trailing spaces (left by blanking cells in the field) are not part of
//   the name, as DOS ignores them too.
// - "\" and "/" both separate directories.
// - A leading drive "X:" stands for the directory that the entry named "X:"
//   (either letter case) in the current directory points to: a directory or
//   a symbolic link the sysop makes. No such entry: the drive does not exist.
// - A leading separator without a drive starts at the host's root.
// - A component that does not exist as written is matched without regard
//   to letter case, as DOS finds it.
#include <string>
#include <string_view>

#include "common/counted_string.h"

namespace verla::file {

std::string NameFromField(std::string_view fieldText);

template <std::size_t N>
std::string PathFieldName(const CountedString<N>& field) {
  return NameFromField(field.View());
}

// The directory the run works in, as the host names it ("." when the system
// cannot tell), for messages.
std::string WorkingDirectory();

// Host path for a DOS name (not empty). Returns 0, or 3 (path not found)
// when the name's drive does not exist.
[[nodiscard]] int ResolveDosPath(std::string_view dosName, std::string& hostPath);

// The host path a DOS name stands for, also when its drive does not exist
// ("C:\WC30\X" without a C: entry: "./C:/WC30/X"), for messages.
std::string HostFormOf(std::string_view dosName);

// For a name that cannot be found, which part is missing, as a message says
// it: "C: is not an entry of /srv/bbs", "WC30 is not in /srv/bbs",
// "/srv/bbs/WC30 is not a directory", "C: in /srv/bbs is a link that leads
// nowhere"; empty when every part is there.
std::string MissingPartOf(std::string_view dosName);

// Directory of a backup drive: 0 the current directory, 1 drive A:, 2 B:.
// Returns 0, or 3 when that drive does not exist.
[[nodiscard]] int DriveDirectory(int drive, std::string& hostDir);

// The drive prefix of a drive number: "A:", "B:" or "".
std::string DrivePrefix(int drive);

}  // namespace verla::file
