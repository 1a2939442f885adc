#include "run/kept_files.h"

#include <sys/stat.h>

#include <optional>

#include "file/file_ops.h"
#include "run/board_sharing.h"

namespace verla::run {

namespace {

// On a board shared with its group the files are the group's, as the lock
// is: whichever member's run made one, the next member's reads and
// replaces it. nullopt on any other board.
std::optional<file::GroupShare> BoardShare() {
  struct stat board;
  if (stat(".", &board) != 0 || !SharedWithGroup(board)) return std::nullopt;
  return file::GroupShare{board.st_gid, [board](uid_t owner) { return TrustedLockOwner(board, owner); }};
}

}  // namespace

std::string ReadKeptFile(const char* name, std::size_t largest) {
  file::File f;
  const std::optional<file::GroupShare> share = BoardShare();
  if (file::OpenOwnRead(f, name, share ? &*share : nullptr) != 0) return {};
  std::string bytes;
  char block[16 * 1024];
  for (;;) {
    std::size_t got = 0;
    if (file::ReadBlock(f, block, sizeof block, got) != 0) return {};
    if (got == 0) break;
    bytes.append(block, got);
    if (bytes.size() > largest) return {};
  }
  if (file::Close(f) != 0) return {};
  return bytes;
}

void ReplaceKeptFile(const char* name, std::string_view bytes) {
  file::File f;
  const std::optional<file::GroupShare> share = BoardShare();
  if (file::CreateOwnReplacement(f, name, share ? &*share : nullptr) != 0) return;
  std::size_t put = 0;
  if (file::WriteBlock(f, bytes.data(), bytes.size(), put) != 0 || put != bytes.size()) {
    file::Abandon(f);
    return;
  }
  // A failed close leaves the old file at the name: what it keeps still
  // holds for what it describes, or is found not to.
  (void)file::Close(f);
}

}  // namespace verla::run
