#pragma once
// What the file layer's operations are called and what a stat of a file
// gives: for the operations themselves (file_ops.h), for the counting that
// notes them (operation_count.h) and for their callers.
#include <cstdint>

namespace verla::file {

enum class Op {
  Open,
  Create,
  EndOfFile,
  ReadLine,
  ReadBlock,
  WriteText,
  WriteBlock,
  Size,
  Stat,
  Close,
  Erase,
  FreeSpace,
};

struct FileStamp {
  std::int64_t size = 0;
  std::int64_t modifiedNs = 0;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

}  // namespace verla::file
