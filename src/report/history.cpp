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
#include "file/dos_error.h"
#include "file/dos_path.h"
#include "file/block_read.h"
#include "file/file_ops.h"

namespace verla::report {

namespace {

constexpr unsigned char kCR = 13, kLF = 10;
constexpr std::size_t kLineLooked = analysis::kLogLineCapacity;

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

// A stretch of one copy whose lines all fall on one day (the day of the
// dated log-on line it begins with; -1 before the copy's first).
struct Piece {
  std::size_t copy;
  std::size_t at, end;
  std::int64_t day;
};

// Where the line holding byte `hit` begins, or npos when the byte lies past
// the first 255 bytes of its line (the rules do not see it there).
std::size_t LineStartOf(std::string_view bytes, std::size_t hit) {
  const std::size_t lowest = hit > kLineLooked ? hit - kLineLooked : 0;
  std::size_t start = std::string_view::npos;
  for (std::size_t i = hit; i > lowest; --i)
    if (static_cast<unsigned char>(bytes[i - 1]) == kCR) {
      start = i;
      break;
    }
  if (start == std::string_view::npos) {
    if (lowest != 0) return std::string_view::npos;
    start = 0;
  }
  if (start > 0 && start < bytes.size() && static_cast<unsigned char>(bytes[start]) == kLF) ++start;
  if (start > hit || hit + analysis::kLogOnMark.size() > start + kLineLooked) return std::string_view::npos;
  return start;
}

// The day a log-on line names by the scan's date rule (the eight characters
// from two before its first "/"), or -1.
std::int64_t DayOfLine(std::string_view bytes, std::size_t start) {
  const std::string_view rest = bytes.substr(start, kLineLooked);
  const std::string_view line = rest.substr(0, std::min(rest.find('\r'), rest.size()));
  const std::size_t slash = line.find('/');
  if (slash == std::string_view::npos) return -1;
  const std::size_t from = slash >= 2 ? slash - 2 : 0;
  const std::optional<Date> d = ParseLogDate(line.substr(from, 8));
  return d ? DayNumber(*d) : -1;
}

// The copy cut where the day of its dated log-on lines changes.
void CutByDay(std::size_t copy, std::string_view bytes, std::vector<Piece>& pieces) {
  std::size_t pieceAt = 0;
  std::int64_t day = -1;
  std::size_t from = 0;
  const std::string_view mark = analysis::kLogOnMark;
  while (from < bytes.size()) {
    const void* found = memmem(bytes.data() + from, bytes.size() - from, mark.data(), mark.size());
    if (found == nullptr) break;
    const auto hit = static_cast<std::size_t>(static_cast<const char*>(found) - bytes.data());
    from = hit + 1;
    const std::size_t start = LineStartOf(bytes, hit);
    if (start == std::string_view::npos) continue;
    const std::int64_t lineDay = DayOfLine(bytes, start);
    if (lineDay < 0 || lineDay == day) continue;
    if (start > pieceAt) pieces.push_back({copy, pieceAt, start, day});
    pieceAt = start;
    day = lineDay;
    // The rest of this line cannot begin another.
    const void* cr = std::memchr(bytes.data() + hit, kCR, bytes.size() - hit);
    from = cr ? static_cast<std::size_t>(static_cast<const char*>(cr) - bytes.data()) : bytes.size();
  }
  if (bytes.size() > pieceAt) pieces.push_back({copy, pieceAt, bytes.size(), day});
}

struct PieceCount {
  std::int64_t calls, minutes, uploads, downloads, newUsers, messages, lines;
  bool ctrlZ;
};

PieceCount CountPiece(std::string_view bytes, const Piece& p, analysis::LineCutter& cutter) {
  auto counts = std::make_unique<analysis::LineCounts>();
  const int before1 = p.at >= 1 ? static_cast<unsigned char>(bytes[p.at - 1]) : -1;
  const int before2 = p.at >= 2 ? static_cast<unsigned char>(bytes[p.at - 2]) : -1;
  cutter.StartPiece(*counts, static_cast<std::int64_t>(p.at), static_cast<std::int64_t>(p.end), before2, before1);
  std::size_t offset = p.at;
  bool more = true;
  while (more && offset < bytes.size()) {
    const std::size_t n = std::min(cutter.WindowBytes(), bytes.size() - offset);
    std::memcpy(cutter.Window(), bytes.data() + offset, n);
    offset += n;
    more = cutter.Take(n);
  }
  if (more) cutter.Finish();
  const ActivityTallies& t = counts->tallies;
  std::int64_t calls = 0;
  for (std::int32_t c : t.CallsByDay) calls += c;
  return {calls,
          t.MinutesOnline,
          t.Uploads,
          t.Downloads,
          t.NewUsers,
          t.MessagesLeft,
          static_cast<std::int64_t>(counts->lines),
          cutter.CtrlZAt() >= 0 && cutter.CtrlZAt() < static_cast<std::int64_t>(p.end)};
}

void Add(PeriodFigures& into, const PieceCount& c, std::int64_t day) {
  const Date d = DateOfDay(day);
  if (into.calls == 0 && into.minutesOnline == 0 && into.firstSeen.year == 0) into.firstSeen = into.lastSeen = d;
  into.firstSeen = std::min(into.firstSeen, d);
  into.lastSeen = std::max(into.lastSeen, d);
  into.calls += c.calls;
  into.minutesOnline += c.minutes;
  into.uploads += c.uploads;
  into.downloads += c.downloads;
  into.newUsers += c.newUsers;
  into.messagesLeft += c.messages;
}

// The copies whose bytes are all the first bytes of another: index of the
// one that holds each (or npos).
std::vector<std::size_t> HeldBy(const std::vector<LogCopy>& copies, int threads) {
  std::vector<std::size_t> order(copies.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  // Longest first; of equal copies the first named holds the others.
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return copies[a].bytes.size() > copies[b].bytes.size(); });
  std::vector<std::size_t> held(copies.size(), std::string::npos);
  InParallel(order.size(), threads, [&](std::size_t k) {
    const std::string& mine = copies[order[k]].bytes;
    if (mine.empty()) return;
    for (std::size_t j = 0; j < k; ++j) {
      const std::string& theirs = copies[order[j]].bytes;
      if (theirs.size() >= mine.size() && std::memcmp(theirs.data(), mine.data(), mine.size()) == 0) {
        held[order[k]] = order[j];
        return;
      }
    }
  });
  // A copy held by one that is itself held is held by that one's holder.
  for (std::size_t i = 0; i < held.size(); ++i)
    while (held[i] != std::string::npos && held[held[i]] != std::string::npos) held[i] = held[held[i]];
  return held;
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
  threads = Threads(threads);
  History h;
  const std::vector<std::size_t> held = HeldBy(copies, threads);
  for (std::size_t i = 0; i < copies.size(); ++i)
    h.sources.push_back({copies[i].name, static_cast<std::int64_t>(copies[i].bytes.size()),
                         held[i] == std::string::npos ? std::string() : copies[held[i]].name});

  std::vector<std::vector<Piece>> cut(copies.size());
  InParallel(copies.size(), threads, [&](std::size_t i) {
    if (held[i] == std::string::npos) CutByDay(i, copies[i].bytes, cut[i]);
  });
  std::vector<Piece> pieces;
  for (const auto& one : cut) pieces.insert(pieces.end(), one.begin(), one.end());

  std::vector<PieceCount> counted(pieces.size());
  std::atomic<std::size_t> next{0};
  const std::size_t workers = std::min<std::size_t>(static_cast<std::size_t>(threads), pieces.size());
  auto worker = [&] {
    analysis::LineCutter cutter(analysis::kDefaultWindowBytes);
    for (std::size_t i; (i = next.fetch_add(1)) < pieces.size();)
      counted[i] = CountPiece(copies[pieces[i].copy].bytes, pieces[i], cutter);
  };
  std::vector<std::thread> pool;
  for (std::size_t t = 1; t < workers; ++t) pool.emplace_back(worker);
  if (workers > 0) worker();
  for (std::thread& t : pool) t.join();

  // Days in the copies' order; the lines before a copy's first dated log-on
  // line go with that first day. A Ctrl-Z ends its copy.
  std::map<std::int64_t, PeriodFigures> weeks, months;
  for (std::size_t i = 0; i < pieces.size();) {
    const std::size_t copy = pieces[i].copy;
    std::size_t end = i;
    while (end < pieces.size() && pieces[end].copy == copy) ++end;
    std::int64_t firstDay = -1;
    for (std::size_t k = i; k < end && firstDay < 0; ++k) firstDay = pieces[k].day;
    for (std::size_t k = i; k < end; ++k) {
      const std::int64_t day = pieces[k].day >= 0 ? pieces[k].day : firstDay;
      if (day < 0) {
        h.linesBeforeAnyDate += counted[k].lines;
      } else {
        const Date d = DateOfDay(day);
        const Date monday = WeekStart(d);
        PeriodFigures& w = weeks[DayNumber(monday)];
        w.name = IsoWeekName(d);
        w.first = monday;
        w.last = DateOfDay(DayNumber(monday) + 6);
        Add(w, counted[k], day);
        const Date firstOfMonth{d.year, d.month, 1};
        PeriodFigures& m = months[DayNumber(firstOfMonth)];
        m.name = MonthName(d);
        m.first = firstOfMonth;
        m.last = DateOfDay(DayNumber(d.month == 12 ? Date{d.year + 1, 1, 1} : Date{d.year, d.month + 1, 1}) - 1);
        Add(m, counted[k], day);
      }
      if (counted[k].ctrlZ) break;
    }
    i = end;
  }
  for (auto& [day, p] : weeks) h.weeks.push_back(p);
  for (auto& [day, p] : months) h.months.push_back(p);
  return h;
}

namespace {

// A whole file into memory through the file layer, or the error number.
struct Opened {
  LogCopy copy;
  file::File file;
  std::int64_t size = 0;
  int error = 0;
};

std::string Unreadable(const std::string& name, int error) {
  return name + " cannot be read (" + file::ErrorMeaning(error) + "); it is left out of the history";
}

}  // namespace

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

  // Opened one after the other (the file layer keeps what it did last), read
  // on all the threads, closed one after the other.
  std::vector<std::unique_ptr<Opened>> files;
  for (const std::string& n : names) {
    auto o = std::make_unique<Opened>();
    o->copy.name = n;
    o->error = file::OpenRead(o->file, n);
    if (o->error == 0) o->error = file::FileSize(o->file, o->size);
    files.push_back(std::move(o));
  }
  InParallel(files.size(), Threads(request.threads), [&](std::size_t i) {
    Opened& o = *files[i];
    if (o.error != 0) return;
    o.copy.bytes.resize(static_cast<std::size_t>(std::max<std::int64_t>(o.size, 0)));
    std::size_t have = 0;
    while (have < o.copy.bytes.size()) {
      std::size_t got = 0;
      if ((o.error = file::ReadBlockAt(o.file, static_cast<std::int64_t>(have), o.copy.bytes.data() + have,
                                       o.copy.bytes.size() - have, got)) != 0)
        return;
      if (got == 0) break;
      have += got;
    }
    o.copy.bytes.resize(have);
  });
  std::vector<LogCopy> copies;
  for (auto& o : files) {
    if (o->file.IsOpen()) {
      const int e = file::Close(o->file);
      if (o->error == 0) o->error = e;
    }
    if (o->error != 0) {
      unreadable.push_back(Unreadable(o->copy.name, o->error));
      continue;
    }
    copies.push_back(std::move(o->copy));
  }
  History h = HistoryOf(copies, request.threads);
  h.unreadable = std::move(unreadable);
  return h;
}

}  // namespace verla::report
