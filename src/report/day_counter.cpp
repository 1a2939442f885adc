#include "report/day_counter.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "console/console.h"
#include "file/block_read.h"
#include "report/calendar.h"

namespace verla::report::counting {

namespace {

constexpr unsigned char kCR = 13, kLF = 10;
constexpr std::size_t kLineLooked = analysis::kLogLineCapacity;

// One day's figures, from the counts of its lines.
void Take(const ActivityTallies& t, std::uint64_t lines, std::int64_t day, std::vector<DayCount>& into) {
  std::int64_t calls = 0;
  for (std::int32_t c : t.CallsByDay) calls += c;
  into.push_back({day, calls, t.MinutesOnline, t.Uploads, t.Downloads, t.NewUsers, t.MessagesLeft,
                  static_cast<std::int64_t>(lines)});
}

// The date text of a log-on line by the scan's date rule: the eight
// characters from two before its first "/" (none without a "/"). line holds
// at most its first 255 bytes.
std::optional<std::string_view> DateTextOf(std::string_view line) {
  line = line.substr(0, std::min(line.find('\r'), line.size()));
  const std::size_t slash = line.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  const std::size_t from = slash >= 2 ? slash - 2 : 0;
  return line.substr(from, 8);
}

}  // namespace

int Source::Read(std::int64_t at, char* into, std::size_t want, std::size_t& got) const {
  if (file != nullptr) return file::ReadBlockAt(*file, at, into, want, got);
  if (openForEachRead) {
    file::File f;
    if (const int e = file::OpenRead(f, name)) return e;
    const int e = file::ReadBlockAt(f, at, into, want, got);
    const int closed = file::Close(f);
    return e != 0 ? e : closed;
  }
  const auto from = static_cast<std::size_t>(std::min<std::int64_t>(at, static_cast<std::int64_t>(memory.size())));
  got = std::min(want, memory.size() - from);
  std::memcpy(into, memory.data() + from, got);
  return 0;
}

int Source::ReadFully(std::int64_t at, char* into, std::size_t want, std::size_t& got) const {
  got = 0;
  while (got < want) {
    std::size_t n = 0;
    if (const int e = Read(at + static_cast<std::int64_t>(got), into + got, want - got, n)) return e;
    if (n == 0) break;
    got += n;
  }
  return 0;
}

int DayCounter::Count(const Source& source, std::int64_t from, std::int64_t to, std::vector<DayCount>& days,
                      const std::atomic<bool>& abandon) {
  days.clear();
  day_ = -1;
  from_ = from;
  to_ = to;
  counts_ = std::make_unique<analysis::LineCounts>();
  // Read from two bytes early: they tell how the piece's first line
  // begins, and where a log-on line right at `from` begins.
  std::int64_t at = from - std::min<std::int64_t>(from, 2);
  fed_ = from;
  kept_ = 0;
  keptAt_ = at;
  scanFrom_ = static_cast<std::size_t>(from - at);
  lastTextLength_ = 0;
  lastTextDay_ = -1;
  fileEndedAt_ = INT64_MAX;
  bool started = false;
  bool more = true;
  for (;;) {
    // Ctrl-C: the thread leaves its piece; the run ends once all have.
    if (console::BreakRequested() || abandon.load()) return 0;
    // Past the piece, a short read is enough for the line it ends with,
    // most often.
    std::size_t want = kBlock;
    if (to_ != INT64_MAX && at < to_ + static_cast<std::int64_t>(kKept))
      want = static_cast<std::size_t>(std::min<std::int64_t>(kBlock, to_ + static_cast<std::int64_t>(kKept) - at));
    std::size_t got = 0;
    if (const int e = source.ReadFully(at, buffer_.get() + kept_, want, got)) return e;
    const bool last = got < want;
    const std::size_t held = kept_ + got;
    if (!started) {
      started = true;
      const std::size_t i = static_cast<std::size_t>(from - at);
      const int before1 = from >= 1 && i >= 1 && held >= i ? static_cast<unsigned char>(buffer_[i - 1]) : -1;
      const int before2 = from >= 2 && i >= 2 && held >= i ? static_cast<unsigned char>(buffer_[i - 2]) : -1;
      cutter_.StartPiece(*counts_, from, to_, before2, before1);
    }
    // Marks are looked for up to scanTo: one further on may belong to a
    // line that reaches into the next block, and waits for it. The bytes
    // up to `safe` belong to no line a later mark can begin.
    const std::size_t scanTo = last ? held : (held > kLineLooked + 3 ? held - kLineLooked - 3 : 0);
    const std::size_t safe = last ? held : (scanTo > kLineLooked + 1 ? scanTo - kLineLooked - 1 : 0);
    if (!FindDays(days, std::max(scanTo, scanFrom_), held) ||
        !Feed(Where(std::max(safe, static_cast<std::size_t>(fed_ - keptAt_))))) {
      more = false;
      break;
    }
    if (last) {
      fileEndedAt_ = at + static_cast<std::int64_t>(got);
      break;
    }
    at += static_cast<std::int64_t>(got);
    const auto keepFrom = static_cast<std::size_t>(fed_ - keptAt_);
    kept_ = held - keepFrom;
    std::memmove(buffer_.get(), buffer_.get() + keepFrom, kept_);
    keptAt_ += static_cast<std::int64_t>(keepFrom);
    scanFrom_ = std::max(scanTo, scanFrom_) - keepFrom;
  }
  if (more) cutter_.Finish();
  ctrlZ_ = cutter_.CtrlZAt() >= 0;
  Take(counts_->tallies, counts_->lines, day_, days);
  return 0;
}

bool DayCounter::Feed(std::int64_t upTo) {
  while (fed_ < upTo) {
    const auto n =
        static_cast<std::size_t>(std::min<std::int64_t>(upTo - fed_, static_cast<std::int64_t>(cutter_.WindowBytes())));
    std::memcpy(cutter_.Window(), buffer_.get() + (fed_ - keptAt_), n);
    fed_ += static_cast<std::int64_t>(n);
    if (!cutter_.Take(n)) return false;
  }
  return true;
}

bool DayCounter::FindDays(std::vector<DayCount>& days, std::size_t scanTo, std::size_t held) {
  const char* data = buffer_.get();
  const std::size_t to = std::min(scanTo, held >= 2 ? held - 2 : 0);
  for (std::size_t from = scanFrom_; from < to;) {
    const void* found = std::memchr(data + from, ']', to - from);
    if (found == nullptr) break;
    const auto hit = static_cast<std::size_t>(static_cast<const char*>(found) - data);
    from = hit + 1;
    if (data[hit + 1] != ' ' || data[hit + 2] != '-') continue;
    // The line's start: after the CR before it (and an LF right behind
    // that CR), within 255 bytes, or the file's first byte.
    const std::size_t lowest = hit > kLineLooked ? hit - kLineLooked : 0;
    const void* cr = memrchr(data + lowest, kCR, hit - lowest);
    std::size_t start;
    if (cr != nullptr) {
      start = static_cast<std::size_t>(static_cast<const char*>(cr) - data) + 1;
      if (static_cast<unsigned char>(data[start]) == kLF) ++start;
    } else if (Where(lowest) == 0) {
      start = lowest;
    } else {
      continue;  // past the first 255 bytes of its line
    }
    if (start > hit || hit + 3 > start + kLineLooked) continue;
    // A line that begins outside the piece is another piece's.
    if (Where(start) < from_ || Where(start) >= to_) continue;
    const std::optional<std::string_view> text =
        DateTextOf(std::string_view(data + start, std::min(kLineLooked, held - start)));
    if (!text) continue;
    // Most log-on lines repeat the date of the one before.
    std::int64_t lineDay;
    if (*text == std::string_view(lastText_, lastTextLength_)) {
      lineDay = lastTextDay_;
    } else {
      const std::optional<Date> d = ParseLogDate(*text);
      lineDay = d ? DayNumber(*d) : -1;
      lastTextLength_ = text->size();
      std::memcpy(lastText_, text->data(), text->size());
      lastTextDay_ = lineDay;
    }
    if (lineDay < 0 || lineDay == day_) continue;
    // A new day begins at this line: the lines before it are the old day's.
    if (!Feed(Where(start))) return false;
    if (counts_->lines > 0) Take(counts_->tallies, counts_->lines, day_, days);
    day_ = lineDay;
    counts_ = std::make_unique<analysis::LineCounts>();
    const int before1 = Where(start) >= 1 ? static_cast<unsigned char>(data[start - 1]) : -1;
    const int before2 = Where(start) >= 2 ? static_cast<unsigned char>(data[start - 2]) : -1;
    cutter_.StartPiece(*counts_, Where(start), to_, before2, before1);
  }
  return true;
}

}  // namespace verla::report::counting
