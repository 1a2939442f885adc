#include "file/block_read.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "file/dos_error.h"
#include "file/operation_count.h"
#include "file/stream_input.h"

namespace verla::file {

// Offsets past 2 and 4 GB on 32-bit systems too (the build asks for
// _FILE_OFFSET_BITS=64).
static_assert(sizeof(off_t) == 8, "file offsets of 64 bits");

bool IsRegularFile(const File& file, std::int64_t& bytes) {
  const FileState& f = StateOf(file);
  struct stat st;
  if (!f.IsOpen() || fstat(f.fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  bytes = static_cast<std::int64_t>(st.st_size);
  return true;
}

namespace {

// A test's short transfer moves half the bytes asked for (at least one).
std::size_t Asked(std::size_t want, bool shortTransfer) { return shortTransfer && want > 1 ? want / 2 : want; }

}  // namespace

int ReadNextBlock(File& file, void* data, std::size_t want, std::size_t& got) {
  const FileState& f = StateOf(file);
  got = 0;
  bool shortTransfer = false;
  if (int e = CountOperation(Op::ReadBlock, f, &shortTransfer)) return e;
  if (!f.IsOpen() || f.writing) return kFileNotOpen;
  want = Asked(want, shortTransfer);
  if (f.readsConsole) {
    got = ReadTyped(data, want);
    return kOk;
  }
  for (;;) {
    // A pipe or FIFO whose writer is silent waits here, looking for
    // Ctrl-Break (it is open without blocking).
    WaitToRead(f);
    const ssize_t n = ::read(f.fd, data, want);
    if (n < 0 && (errno == EINTR || (errno == EAGAIN && f.isStream))) continue;
    if (n < 0) return DosErrorFromErrno(errno);
    got = static_cast<std::size_t>(n);
    return kOk;
  }
}

int ReadBlockAt(const File& file, std::int64_t offset, void* data, std::size_t want, std::size_t& got) {
  const FileState& f = StateOf(file);
  got = 0;
  bool shortTransfer = false;
  if (int e = CountOperation(Op::ReadBlock, f, &shortTransfer)) return e;
  if (!f.IsOpen() || f.writing) return kFileNotOpen;
  want = Asked(want, shortTransfer);
  for (;;) {
    const ssize_t n = ::pread(f.fd, data, want, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return DosErrorFromErrno(errno);
    got = static_cast<std::size_t>(n);
    return kOk;
  }
}

}  // namespace verla::file
