#pragma once
// Inside the file layer: what an open File holds. Only the file layer's own
// files reach it (through StateOf); everyone else asks the File.
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "file/operation.h"

namespace verla::file {

class File;

// Bytes that are not zeroed when the buffer grows: every one is read into
// before it is looked at, and zeroing 64 KiB was most of an empty log's read.
template <typename T>
struct UnzeroedAllocator : std::allocator<T> {
  template <typename U>
  struct rebind {
    using other = UnzeroedAllocator<U>;
  };
  using std::allocator<T>::allocator;
  template <typename U>
  void construct(U* at) noexcept {
    ::new (static_cast<void*>(at)) U;
  }
  template <typename U, typename... Args>
  void construct(U* at, Args&&... args) {
    ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
  }
};

struct FileState {
  int fd = -1;
  bool ownsFd = false;  // false for a standard stream, which stays open
  bool writing = false;
  std::string hostPath;  // the file as named (the target, for a replacement)
  std::string dosName;   // the name it was opened by (empty: a standard stream)
  std::string tempPath;  // a replacement's temporary file, renamed on Close
  // A replacement's directory, held open from the check of every step to it
  // to the rename, which goes to renameTo (the target through it).
  int pinnedDir = -1;
  std::string renameTo;
  std::vector<unsigned char, UnzeroedAllocator<unsigned char>> buffer;
  std::size_t pos = 0;
  std::size_t end = 0;
  bool eof = false;
  std::string pending;  // text written and not yet flushed
  // A replacement written into the target itself (its directory takes no
  // new file): the old contents stay until the new bytes have their space.
  bool inPlace = false;
  bool overwritten = false;    // the first new byte has reached the target
  std::int64_t oldSize = 0;    // the target's length before the writing
  std::int64_t reserved = -1;  // bytes whose space is reserved; -1: none yet
  std::int64_t written = 0;    // bytes stored into the target so far
  // Not a regular file (a pipe, FIFO, terminal or device): a transfer may
  // wait for the other side, and looks for Ctrl-Break while it waits.
  bool isStream = false;
  // A regular file's size when it was opened by its name (-1 otherwise):
  // the read buffer of a small one is not larger than it needs.
  std::int64_t sizeAtOpen = -1;
  // The program's own terminal opened for reading: its bytes are the lines
  // typed at the console (the console link), never read from the descriptor.
  bool readsConsole = false;
  // The program's own terminal opened by its name for writing: the text goes
  // to the console's screen (the console link), as on standard output.
  bool writesConsole = false;

  bool IsOpen() const { return fd >= 0; }
};

FileState& StateOf(File& f);
const FileState& StateOf(const File& f);

// Empties the state (its descriptor is not closed here); the failure line
// keeps the names of a file it was telling about.
void Reset(FileState& f);

// Opens the named file (empty: standard input or output) with the open(2)
// flags, never waiting for a FIFO's other side.
// A name's symbolic links are followed as PinForWriting lets them be.
int OpenHost(FileState& f, std::string_view dosName, int flags, bool writing);
// Opens the file name in the directory dir (a pinned one, or AT_FDCWD),
// its last component never followed when a link, known as host in
// messages; opened (when given) gets its fstat(2), where that succeeds.
int OpenPinned(FileState& f, int dir, const std::string& name, std::string host, int flags, bool writing,
               struct stat* opened = nullptr);
// An opened file keeps the name it was opened by; returns error.
int Named(FileState& f, std::string_view dosName, int error);
// What Stat gives of a file of this stat(2).
void FillStamp(const struct stat& st, FileStamp& stamp);

}  // namespace verla::file
