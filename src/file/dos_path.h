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

// Host path for a DOS name (not empty). Returns 0, or 3 (path not found)
// when the name's drive does not exist.
[[nodiscard]] int ResolveDosPath(std::string_view dosName, std::string& hostPath);

// Directory of a backup drive: 0 the current directory, 1 drive A:, 2 B:.
// Returns 0, or 3 when that drive does not exist.
[[nodiscard]] int DriveDirectory(int drive, std::string& hostDir);

// The drive prefix of a drive number: "A:", "B:" or "".
std::string DrivePrefix(int drive);

}  // namespace verla::file
