/*
 * Scans a log block by block, giving false at the first CR and otherwise stopping at a Ctrl-Z or
 * the end.
 */
#include "analysis/line_ends.h"

#include <cstring>
#include <memory>

#include "file/block_read.h"
#include "file/file_ops.h"

namespace verla::analysis {

namespace {
constexpr std::size_t kBlock = 64 * 1024;
}  // namespace

bool LooksConvertedToLf(std::string_view dosName) {
  if (dosName.empty()) return false;
  file::File log;
  if (file::OpenRead(log, dosName) != 0) return false;
  std::int64_t size = 0;
  if (!file::IsRegularFile(log, size)) return false;  // the file is closed as log goes
  // Read into before it is looked at: not zeroed.
  const auto block = std::make_unique_for_overwrite<char[]>(kBlock);
  bool lineFeed = false;
  for (;;) {
    std::size_t got = 0;
    if (file::ReadNextBlock(log, block.get(), kBlock, got) != 0) return false;
    if (got == 0) break;
    const char* const start = block.get();
    const char* const ctrlZ = static_cast<const char*>(std::memchr(start, '\x1A', got));
    // Bytes from the Ctrl-Z on do not count: with "ab", LF, Ctrl-Z, CR, upTo is 3 and the CR goes
    // unseen.
    const std::size_t upTo = ctrlZ != nullptr ? static_cast<std::size_t>(ctrlZ - start) : got;
    if (std::memchr(start, '\r', upTo) != nullptr) return false;
    // Carried from block to block, as the only LF may lie in an earlier one than the last.
    lineFeed = lineFeed || std::memchr(start, '\n', upTo) != nullptr;
    if (ctrlZ != nullptr) break;
  }
  // An empty log gives false, as it holds no LF.
  return file::Close(log) == 0 && lineFeed;
}

}  // namespace verla::analysis
