#pragma once
// The log read a window at a time. A window of the log's bytes goes through
// one vector pass that finds its line ends (CR), the first Ctrl-Z and every
// place where a text of the rule tables can begin; the texts each line holds
// come out as one set of bits, and the line rules run from those bits. Lines
// stay where they lie in the window; a line still open at the window's end
// is moved in front of the next window (only its first 255 bytes count, so
// a longer one is counted at once and the rest of it skipped).
//
// The same cutter reads the whole log from its first byte (a stream, or one
// thread), or one piece of a regular file: the lines that begin inside the
// piece, told where its first line begins by the two bytes before it.
#include <cstddef>
#include <cstdint>

#include "analysis/line_rules.h"

namespace verla::analysis {

inline constexpr std::size_t kDefaultWindowBytes = 256 * 1024;

class LineCutter {
 public:
  explicit LineCutter(std::size_t windowBytes);
  ~LineCutter();
  LineCutter(const LineCutter&) = delete;
  LineCutter& operator=(const LineCutter&) = delete;

  // The whole log from its first byte, its lines counted into counts.
  void StartAtBeginning(LineCounts& counts);
  // A piece from offset `at`: the lines that begin before stopAt are counted
  // into counts (the later ones belong to the next piece). before1 and
  // before2 are the bytes just before `at` (before2 is -1 when `at` is 1).
  void StartPiece(LineCounts& counts, std::int64_t at, std::int64_t stopAt, int before2, int before1);

  // The next window is read into Window() (WindowBytes() bytes, aligned to a
  // page); Take then cuts the `got` bytes read. False once no more bytes are
  // wanted: a Ctrl-Z ended the log, or the lines past stopAt were reached.
  unsigned char* Window() { return window_; }
  std::size_t WindowBytes() const { return windowBytes_; }
  bool Take(std::size_t got);
  // The log has no more bytes: a last line without CR is counted.
  void Finish();

  // The offset of the Ctrl-Z that ended the log, or -1.
  std::int64_t CtrlZAt() const { return ctrlZAt_; }
  // The offset in the log of the next byte Take expects.
  std::int64_t Offset() const { return offset_; }

 private:
  enum class Mode { LineStart, AfterCr, SkipLine, Done };
  bool Cut(std::size_t got, bool atEnd);

  LineCounts* counts_ = nullptr;
  std::size_t windowBytes_;
  std::int64_t stopAt_ = INT64_MAX;
  unsigned char* block_ = nullptr;   // the allocation: carry room, window, padding
  unsigned char* window_ = nullptr;  // page-aligned, windowBytes_ long
  std::size_t carry_ = 0;            // bytes of an open line kept before window_
  std::int64_t offset_ = 0;
  Mode mode_ = Mode::LineStart;
  std::int64_t ctrlZAt_ = -1;
};

}  // namespace verla::analysis
