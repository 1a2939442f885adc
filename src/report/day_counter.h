#pragma once
// The history's counting of one piece of one file, day by day, with the
// scan's own line cutter, and the shelf its counters wait on between pieces.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/line_rules.h"
#include "analysis/window_scan.h"
#include "file/file_ops.h"

namespace verla::report::counting {

// Each piece is read a block at a time into its counter's buffer, with the
// last bytes of the block before kept in front: enough for a line's first
// 255 bytes on either side of a log-on mark. Small blocks keep a counter's
// buffers within a processor's own cache, and a new thread's first pages
// few.
inline constexpr std::size_t kBlock = 64 * 1024;
inline constexpr std::size_t kKept = 1024;

// Where one file's bytes come from: memory (HistoryOf), an open file
// (ReadHistory), or the file opened by its name for each read, where the
// process may not hold every file open at once. Read gives 0 or a DOS error
// number, got 0 at the end.
struct Source {
  std::string name;
  std::int64_t size = 0;
  std::string_view memory;           // when the bytes are in memory
  const file::File* file = nullptr;  // when the file is held open
  bool openForEachRead = false;
  int Read(std::int64_t at, char* into, std::size_t want, std::size_t& got) const;
  // Exactly want bytes from at, or fewer at the end.
  int ReadFully(std::int64_t at, char* into, std::size_t want, std::size_t& got) const;
};

// The figures of one day of one file.
struct DayCount {
  std::int64_t day;  // -1: before the file's first dated log-on line
  std::int64_t calls, minutes, uploads, downloads, newUsers, messages, lines;
  // Another count's figures added to these; the day stays this one's.
  DayCount& operator+=(const DayCount& c) {
    calls += c.calls;
    minutes += c.minutes;
    uploads += c.uploads;
    downloads += c.downloads;
    newUsers += c.newUsers;
    messages += c.messages;
    lines += c.lines;
    return *this;
  }
  friend bool operator==(const DayCount&, const DayCount&) = default;
};

// One piece of a file counted day by day: the lines that begin from `from`
// up to `to` (INT64_MAX: to the file's end). The file is read a block at a
// time; the dated log-on lines in each block (found from one ']' to the
// next, since a log-on line holds "] -") tell where a new day begins, and
// the scan's own line cutter counts the lines of each day into counts of
// their own. The lines before the piece's first such line are day -1: the
// day the piece before ends with. A Ctrl-Z ends the file.
class DayCounter {
 public:
  DayCounter() : cutter_(kBlock), buffer_(new char[kKept + kBlock]) {}

  // Leaves the piece half counted once Ctrl-C is pressed or abandon is set.
  int Count(const Source& source, std::int64_t from, std::int64_t to, std::vector<DayCount>& days,
            const std::atomic<bool>& abandon);

  // Whether the piece just counted ended at a Ctrl-Z.
  bool EndedAtCtrlZ() const { return ctrlZ_; }
  // Where the file ended for the piece just counted: the offset at which a
  // read found no more bytes, or INT64_MAX when the piece ended before any
  // read came short (at its end, or at a Ctrl-Z).
  std::int64_t FileEndedAt() const { return fileEndedAt_; }

 private:
  // Offset in the file of buffer byte i.
  std::int64_t Where(std::size_t i) const { return keptAt_ + static_cast<std::int64_t>(i); }

  // Gives the cutter the file's bytes up to offset `upTo`; false once it
  // wants no more (a Ctrl-Z).
  bool Feed(std::int64_t upTo);

  // Cuts the days of the marks found from scanFrom_ to scanTo; false once
  // the cutter wants no more.
  bool FindDays(std::vector<DayCount>& days, std::size_t scanTo, std::size_t held);

  analysis::LineCutter cutter_;
  std::unique_ptr<char[]> buffer_;
  std::unique_ptr<analysis::LineCounts> counts_;
  std::int64_t day_ = -1;
  std::int64_t from_ = 0, to_ = INT64_MAX;  // the piece
  bool ctrlZ_ = false;
  std::int64_t fileEndedAt_ = INT64_MAX;
  std::int64_t fed_ = 0;      // file offset of the next byte for the cutter
  std::size_t kept_ = 0;      // bytes kept in front of the block
  std::int64_t keptAt_ = 0;   // file offset of buffer byte 0
  std::size_t scanFrom_ = 0;  // where the search for marks goes on
  char lastText_[8] = {};     // the last date text parsed, and its day
  std::size_t lastTextLength_ = 0;
  std::int64_t lastTextDay_ = -1;
};

// The counters not at work, kept for the rest of the process, like the
// threads that use them.
class CounterShelf {
 public:
  std::unique_ptr<DayCounter> Take() {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      if (!shelf_.empty()) {
        std::unique_ptr<DayCounter> c = std::move(shelf_.back());
        shelf_.pop_back();
        return c;
      }
    }
    return std::make_unique<DayCounter>();
  }
  void Put(std::unique_ptr<DayCounter> counter) {
    const std::lock_guard<std::mutex> lock(mutex_);
    shelf_.push_back(std::move(counter));
  }

 private:
  std::mutex mutex_;
  std::vector<std::unique_ptr<DayCounter>> shelf_;
};

}  // namespace verla::report::counting
