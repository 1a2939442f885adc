#pragma once
// The file operations the program uses. Each returns an error number (0 on
// success, otherwise a DOS number of file/dos_error.h); callers follow every
// call with the result test of records/runtime_error.h. Names are DOS-style (see
// file/dos_path.h); an empty name means standard input or output.
//
// Tests can make any operation fail through file/file_ops_testing.h.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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
const char* OpName(Op op);

struct FileStamp {
  std::int64_t size = 0;
  std::int64_t modifiedNs = 0;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

struct File {
  File() = default;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File();  // an open file is closed; an uncommitted replacement is dropped

  int fd = -1;
  bool ownsFd = false;
  bool writing = false;
  std::string hostPath;    // the file as named (the target, for a replacement)
  std::string tempPath;    // a replacement's temporary file, renamed on Close
  std::vector<unsigned char> buffer;
  std::size_t pos = 0;
  std::size_t end = 0;
  bool eof = false;
  std::string pending;     // text written and not yet flushed
  bool IsOpen() const { return fd >= 0; }
};

[[nodiscard]] int OpenRead(File& f, std::string_view dosName);
[[nodiscard]] int OpenReadWrite(File& f, std::string_view dosName);
// Create or truncate, as a DOS program does.
[[nodiscard]] int Create(File& f, std::string_view dosName);
// Create a file that replaces the named one only when it is complete: the
// text goes to a temporary file beside it, which Close flushes to the disk
// and renames over the target. Until then, and after any failure, the target
// keeps its old contents. An existing target's permission bits are kept and a
// symbolic link is followed, so the file it points to is replaced. Where the
// directory does not allow a new file but the target is writable, the target
// is written in place; so is a target that is a pipe or a device.
[[nodiscard]] int CreateReplacement(File& f, std::string_view dosName);
// Close a file without committing a replacement; its temporary file is removed.
void Abandon(File& f);

// Text reading: lines end at CR (CR LF counts once), Ctrl-Z ends the file.
[[nodiscard]] int EndOfFile(File& f, bool& atEnd);
// Reads one line; its first `keep` bytes go to line, the rest is skipped.
[[nodiscard]] int ReadLine(File& f, std::string& line, std::size_t keep = 255);
// Text writing.
[[nodiscard]] int WriteText(File& f, std::string_view text);
[[nodiscard]] int WriteLine(File& f, std::string_view text);  // text + CR LF

// Block transfers, with the number of bytes moved.
[[nodiscard]] int ReadBlock(File& f, void* data, std::size_t want, std::size_t& got);
[[nodiscard]] int WriteBlock(File& f, const void* data, std::size_t count, std::size_t& put);
// A whole record: a short transfer is error 100 (read) or 101 (write).
[[nodiscard]] int ReadRecord(File& f, void* data, std::size_t size);
[[nodiscard]] int WriteRecord(File& f, const void* data, std::size_t size);

[[nodiscard]] int FileSize(File& f, std::int64_t& bytes);
[[nodiscard]] int Stat(File& f, FileStamp& stamp);
[[nodiscard]] int StatName(std::string_view dosName, FileStamp& stamp);
[[nodiscard]] int Close(File& f);
[[nodiscard]] int Erase(std::string_view dosName);
// Free bytes of drive 0 (current directory), 1 (A:) or 2 (B:); -1 when the
// drive does not exist.
[[nodiscard]] int FreeSpace(int drive, std::int64_t& bytes);

// Text written to standard output while that is the program's own terminal
// goes to this sink instead (the console's screen), so it is drawn like
// everything else and no byte of it reaches the terminal as a control code.
using ConsoleSink = void (*)(std::string_view text);
void SetConsoleSink(ConsoleSink sink);

// Removes every replacement's temporary file still pending (the run is
// stopping). Safe in a signal handler: a run ended by a signal or a hang-up
// leaves no temporary file either. Registered with the stop layer as a
// cleanup whenever a temporary file is made.
void RemovePendingTemporaries();

}  // namespace verla::file
