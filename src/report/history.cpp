#include "report/history.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <map>
#include <memory>
#include <thread>

#include "analysis/line_rules.h"
#include "analysis/window_scan.h"
#include "console/console.h"
#include "file/block_read.h"
#include "file/dos_error.h"
#include "file/dos_path.h"
#include "file/file_ops.h"

namespace verla::report {

namespace {

constexpr unsigned char kCR = 13, kLF = 10;
constexpr std::size_t kLineLooked = analysis::kLogLineCapacity;
// Each file is read a block at a time into a buffer of its thread's, with
// the last bytes of the block before kept in front: enough for a line's
// first 255 bytes on either side of a log-on mark.
constexpr std::size_t kBlock = 256 * 1024;
constexpr std::size_t kKept = 1024;
// Files whose first bytes (this many, or all of the shorter) differ hold
// neither the other.
constexpr std::size_t kProbe = 4096;

int Threads(int asked) {
  if (asked > 0) return std::min(asked, 16);
  cpu_set_t set;
  int n = 1;
  if (sched_getaffinity(0, sizeof set, &set) == 0) n = CPU_COUNT(&set);
  return std::clamp(n, 1, 16);
}

// Runs work(i) for i in [0, count) on up to `threads` threads.
template <typename Work>
void InParallel(std::size_t count, int threads, Work work) {
  std::atomic<std::size_t> next{0};
  auto worker = [&] {
    for (std::size_t i; (i = next.fetch_add(1)) < count;) work(i);
  };
  const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(threads), count);
  std::vector<std::thread> pool;
  for (std::size_t t = 1; t < n; ++t) pool.emplace_back(worker);
  worker();
  for (std::thread& t : pool) t.join();
}

// Where one file's bytes come from: memory (HistoryOf) or an open file
// (ReadHistory). Read gives 0 or a DOS error number, got 0 at the end.
struct Source {
  std::string name;
  std::int64_t size = 0;
  std::string_view memory;          // when the bytes are in memory
  const file::File* file = nullptr;  // otherwise
  int Read(std::int64_t at, char* into, std::size_t want, std::size_t& got) const {
    if (file != nullptr) return file::ReadBlockAt(*file, at, into, want, got);
    const auto from = static_cast<std::size_t>(std::min<std::int64_t>(at, static_cast<std::int64_t>(memory.size())));
    got = std::min(want, memory.size() - from);
    std::memcpy(into, memory.data() + from, got);
    return 0;
  }
  // Exactly want bytes from at, or fewer at the end.
  int ReadFully(std::int64_t at, char* into, std::size_t want, std::size_t& got) const {
    got = 0;
    while (got < want) {
      std::size_t n = 0;
      if (const int e = Read(at + static_cast<std::int64_t>(got), into + got, want - got, n)) return e;
      if (n == 0) break;
      got += n;
    }
    return 0;
  }
};

// The figures of one day of one file.
struct DayCount {
  std::int64_t day;  // -1: before the file's first dated log-on line
  std::int64_t calls, minutes, uploads, downloads, newUsers, messages, lines;
};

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

// One file counted day by day: the file is read a block at a time; the
// dated log-on lines in each block (found from one ']' to the next, since a
// log-on line holds "] -") tell where a new day begins, and the scan's own
// line cutter counts the lines of each day into counts of their own. A
// Ctrl-Z ends the file.
class DayCounter {
 public:
  DayCounter() : cutter_(analysis::kDefaultWindowBytes), buffer_(new char[kKept + kBlock]) {}

  int Count(const Source& source, std::vector<DayCount>& days) {
    days.clear();
    day_ = -1;
    counts_ = std::make_unique<analysis::LineCounts>();
    cutter_.StartAtBeginning(*counts_);
    fed_ = 0;
    kept_ = 0;
    keptAt_ = 0;
    scanFrom_ = 0;
    lastTextLength_ = 0;
    lastTextDay_ = -1;
    std::int64_t at = 0;
    bool more = true;
    for (;;) {
      // Ctrl-C: the thread leaves its file; the run ends once all have.
      if (console::BreakRequested()) return 0;
      std::size_t got = 0;
      if (const int e = source.ReadFully(at, buffer_.get() + kept_, kBlock, got)) return e;
      const bool last = got < kBlock;
      const std::size_t held = kept_ + got;
      // Marks are looked for up to scanTo: one further on may belong to a
      // line that reaches into the next block, and waits for it. The bytes
      // up to `safe` belong to no line a later mark can begin.
      const std::size_t scanTo = last ? held : (held > kLineLooked + 3 ? held - kLineLooked - 3 : 0);
      const std::size_t safe = last ? held : (scanTo > kLineLooked + 1 ? scanTo - kLineLooked - 1 : 0);
      if (!FindDays(days, scanTo, held) || !Feed(Where(std::max(safe, static_cast<std::size_t>(fed_ - keptAt_))))) {
        more = false;
        break;
      }
      if (last) break;
      at += static_cast<std::int64_t>(got);
      const auto keepFrom = static_cast<std::size_t>(fed_ - keptAt_);
      kept_ = held - keepFrom;
      std::memmove(buffer_.get(), buffer_.get() + keepFrom, kept_);
      keptAt_ += static_cast<std::int64_t>(keepFrom);
      scanFrom_ = scanTo - keepFrom;
    }
    if (more) cutter_.Finish();
    Take(counts_->tallies, counts_->lines, day_, days);
    return 0;
  }

 private:
  // Offset in the file of buffer byte i.
  std::int64_t Where(std::size_t i) const { return keptAt_ + static_cast<std::int64_t>(i); }

  // Gives the cutter the file's bytes up to offset `upTo`; false once it
  // wants no more (a Ctrl-Z).
  bool Feed(std::int64_t upTo) {
    while (fed_ < upTo) {
      const auto n = static_cast<std::size_t>(std::min<std::int64_t>(
          upTo - fed_, static_cast<std::int64_t>(cutter_.WindowBytes())));
      std::memcpy(cutter_.Window(), buffer_.get() + (fed_ - keptAt_), n);
      fed_ += static_cast<std::int64_t>(n);
      if (!cutter_.Take(n)) return false;
    }
    return true;
  }

  // Cuts the days of the marks found from scanFrom_ to scanTo; false once
  // the cutter wants no more.
  bool FindDays(std::vector<DayCount>& days, std::size_t scanTo, std::size_t held) {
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
      cutter_.StartPiece(*counts_, Where(start), INT64_MAX, before2, before1);
    }
    return true;
  }

  analysis::LineCutter cutter_;
  std::unique_ptr<char[]> buffer_;
  std::unique_ptr<analysis::LineCounts> counts_;
  std::int64_t day_ = -1;
  std::int64_t fed_ = 0;       // file offset of the next byte for the cutter
  std::size_t kept_ = 0;       // bytes kept in front of the block
  std::int64_t keptAt_ = 0;    // file offset of buffer byte 0
  std::size_t scanFrom_ = 0;   // where the search for marks goes on
  char lastText_[8] = {};       // the last date text parsed, and its day
  std::size_t lastTextLength_ = 0;
  std::int64_t lastTextDay_ = -1;
};

// For each file, the one whose first bytes are all of it (or npos). Files
// whose first kProbe bytes differ are not compared further.
std::vector<std::size_t> HeldBy(const std::vector<Source>& sources, int threads, std::vector<int>& errors) {
  const std::size_t n = sources.size();
  std::vector<std::string> probe(n);
  InParallel(n, threads, [&](std::size_t i) {
    probe[i].resize(static_cast<std::size_t>(std::min<std::int64_t>(sources[i].size, kProbe)));
    std::size_t got = 0;
    errors[i] = sources[i].ReadFully(0, probe[i].data(), probe[i].size(), got);
    probe[i].resize(got);
  });
  std::vector<std::size_t> order(n);
  for (std::size_t i = 0; i < n; ++i) order[i] = i;
  // Longest first; of equal files the first named holds the others.
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return sources[a].size > sources[b].size; });
  std::vector<std::size_t> held(n, std::string::npos);
  InParallel(n, threads, [&](std::size_t k) {
    const std::size_t mine = order[k];
    if (errors[mine] != 0 || sources[mine].size == 0) return;
    std::unique_ptr<char[]> a, b;  // only for files that begin alike
    for (std::size_t j = 0; j < k; ++j) {
      const std::size_t theirs = order[j];
      if (errors[theirs] != 0 || sources[theirs].size < sources[mine].size) continue;
      if (std::string_view(probe[theirs]).substr(0, probe[mine].size()) != probe[mine]) continue;
      if (!a) a.reset(new char[kBlock]), b.reset(new char[kBlock]);
      bool same = true;
      for (std::int64_t at = static_cast<std::int64_t>(probe[mine].size()); same && at < sources[mine].size;) {
        if (console::BreakRequested()) return;
        const auto want = static_cast<std::size_t>(std::min<std::int64_t>(kBlock, sources[mine].size - at));
        std::size_t gotA = 0, gotB = 0;
        if (sources[mine].ReadFully(at, a.get(), want, gotA) != 0 ||
            sources[theirs].ReadFully(at, b.get(), want, gotB) != 0)
          return;
        same = gotA == want && gotB == want && std::memcmp(a.get(), b.get(), want) == 0;
        at += static_cast<std::int64_t>(want);
      }
      if (same) {
        held[mine] = theirs;
        return;
      }
    }
  });
  for (std::size_t i = 0; i < n; ++i)
    while (held[i] != std::string::npos && held[held[i]] != std::string::npos) held[i] = held[held[i]];
  return held;
}

void Add(PeriodFigures& into, const DayCount& c) {
  const Date d = DateOfDay(c.day);
  if (into.firstSeen.year == 0) into.firstSeen = into.lastSeen = d;
  into.firstSeen = std::min(into.firstSeen, d);
  into.lastSeen = std::max(into.lastSeen, d);
  into.calls += c.calls;
  into.minutesOnline += c.minutes;
  into.uploads += c.uploads;
  into.downloads += c.downloads;
  into.newUsers += c.newUsers;
  into.messagesLeft += c.messages;
}

std::string Unreadable(const std::string& name, int error) {
  return name + " cannot be read (" + file::ErrorMeaning(error) + "); it is left out of the history";
}

// The history of these files; a file that fails to read is named in
// unreadable and left out.
History HistoryOfSources(const std::vector<Source>& sources, int threads) {
  threads = Threads(threads);
  History h;
  std::vector<int> errors(sources.size(), 0);
  const std::vector<std::size_t> held = HeldBy(sources, threads, errors);
  std::vector<std::vector<DayCount>> days(sources.size());
  console::CheckBreak();  // a Ctrl-C while the files were compared ends the run
  InParallel(sources.size(), threads, [&](std::size_t i) {
    if (errors[i] != 0 || held[i] != std::string::npos) return;
    thread_local DayCounter counter;
    errors[i] = counter.Count(sources[i], days[i]);
  });
  console::CheckBreak();
  std::map<std::int64_t, PeriodFigures> weeks, months;
  for (std::size_t i = 0; i < sources.size(); ++i) {
    if (errors[i] != 0) {
      h.unreadable.push_back(Unreadable(sources[i].name, errors[i]));
      continue;
    }
    h.sources.push_back({sources[i].name, sources[i].size,
                         held[i] == std::string::npos ? std::string() : sources[held[i]].name});
    // The lines before a file's first dated log-on line go with its first day.
    std::int64_t firstDay = -1;
    for (const DayCount& c : days[i])
      if (firstDay < 0) firstDay = c.day;
    for (DayCount c : days[i]) {
      if (c.day < 0) c.day = firstDay;
      if (c.day < 0) {
        h.linesBeforeAnyDate += c.lines;
        continue;
      }
      const Date d = DateOfDay(c.day);
      const Date monday = WeekStart(d);
      PeriodFigures& w = weeks[DayNumber(monday)];
      w.name = IsoWeekName(d);
      w.first = monday;
      w.last = DateOfDay(DayNumber(monday) + 6);
      Add(w, c);
      const Date firstOfMonth{d.year, d.month, 1};
      PeriodFigures& m = months[DayNumber(firstOfMonth)];
      m.name = MonthName(d);
      m.first = firstOfMonth;
      m.last = DateOfDay(DayNumber(d.month == 12 ? Date{d.year + 1, 1, 1} : Date{d.year, d.month + 1, 1}) - 1);
      Add(m, c);
    }
  }
  for (auto& [day, p] : weeks) h.weeks.push_back(p);
  for (auto& [day, p] : months) h.months.push_back(p);
  return h;
}

}  // namespace

bool IsBackupName(std::string_view name) {
  if (name.size() < 4 + 6 || name.size() > 8 + 4) return false;
  const std::string_view ext = name.substr(name.size() - 4);
  if (ext[0] != '.' || std::tolower(static_cast<unsigned char>(ext[1])) != 'l' ||
      std::tolower(static_cast<unsigned char>(ext[2])) != 'o' ||
      std::tolower(static_cast<unsigned char>(ext[3])) != 'g')
    return false;
  const std::string_view digits = name.substr(0, name.size() - 4);
  if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) return false;
  const std::string_view monthDay = digits.substr(0, digits.size() - 4);
  // Some split of the digits gives a month 1..12 and a day 1..31, neither
  // with a leading zero.
  for (std::size_t m = 1; m <= 2 && m < monthDay.size(); ++m) {
    const std::string_view month = monthDay.substr(0, m), day = monthDay.substr(m);
    if (day.size() > 2 || month[0] == '0' || day[0] == '0') continue;
    const int mm = std::stoi(std::string(month)), dd = std::stoi(std::string(day));
    if (mm >= 1 && mm <= 12 && dd >= 1 && dd <= 31) return true;
  }
  return false;
}

History HistoryOf(const std::vector<LogCopy>& copies, int threads) {
  std::vector<Source> sources;
  for (const LogCopy& c : copies) sources.push_back({c.name, static_cast<std::int64_t>(c.bytes.size()), c.bytes});
  return HistoryOfSources(sources, threads);
}

History ReadHistory(const HistoryRequest& request) {
  std::vector<std::string> names;
  std::vector<std::string> unreadable;
  std::vector<std::string> listed;
  const std::string prefix = file::DrivePrefix(request.backupDrive);
  if (const int e = file::ListDrive(request.backupDrive, listed)) {
    unreadable.push_back("the backup drive " + (prefix.empty() ? std::string("(the board directory)") : prefix) +
                         " cannot be read (" + file::ErrorMeaning(e) + "); the history holds the log only");
  }
  for (const std::string& n : listed)
    if (IsBackupName(n)) names.push_back(prefix + n);
  if (!request.logName.empty()) names.push_back(request.logName);

  // Opened and closed one after the other (the file layer keeps what it did
  // last); read on all the threads.
  std::vector<std::unique_ptr<file::File>> files;
  std::vector<Source> sources;
  for (const std::string& n : names) {
    auto f = std::make_unique<file::File>();
    std::int64_t size = 0;
    int e = file::OpenRead(*f, n);
    if (e == 0) e = file::FileSize(*f, size);
    if (e != 0) {
      if (f->IsOpen()) file::Abandon(*f);
      unreadable.push_back(Unreadable(n, e));
      continue;
    }
    sources.push_back({n, size, {}, f.get()});
    files.push_back(std::move(f));
  }
  History h = HistoryOfSources(sources, request.threads);
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (const int e = file::Close(*files[i]); e != 0) {
      // Read whole and counted already: the failure is told, the lines stay.
      h.unreadable.push_back(sources[i].name + " could not be closed after reading (" + file::ErrorMeaning(e) +
                             "); its lines are counted");
    }
  }
  unreadable.insert(unreadable.end(), h.unreadable.begin(), h.unreadable.end());
  h.unreadable = std::move(unreadable);
  return h;
}

}  // namespace verla::report
