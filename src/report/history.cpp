#include "report/history.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <map>
#include <memory>
#include <thread>

#include "common/crew.h"
#include "console/console.h"
#include "file/dos_error.h"
#include "file/dos_path.h"
#include "file/file_ops.h"
#include "report/day_counter.h"
#include "report/held_copies.h"
#include "report/history_records.h"

namespace verla::report {

namespace {

using counting::Comparison;
using counting::CounterShelf;
using counting::DayCount;
using counting::DayCounter;
using counting::KnownComparison;
using counting::kProbe;
using counting::RunOnCrew;
using counting::Source;

// The threads for `bytes` in all: as asked (at most 16), or one per
// processor this process may use, but no more than one per kBytesAThread,
// since a thread costs more to start than so few bytes take to count.
constexpr std::int64_t kBytesAThread = 512 * 1024;
int Threads(int asked, std::int64_t bytes) {
  if (asked > 0) return std::min(asked, 16);
  cpu_set_t set;
  int n = 1;
  if (sched_getaffinity(0, sizeof set, &set) == 0) n = CPU_COUNT(&set);
  const std::int64_t byBytes = std::max<std::int64_t>(1, bytes / kBytesAThread);
  return static_cast<int>(std::clamp<std::int64_t>(std::min<std::int64_t>(n, byBytes), 1, 16));
}

// Files are counted in pieces of about this size (the last piece of a file
// may be up to half again as long), so that one long file, or a few, keep
// every thread busy: about four pieces a thread.
std::int64_t PieceBytesFor(std::int64_t bytes, int threads) {
  constexpr std::int64_t kSmallest = 256 * 1024, kLargest = 4 * 1024 * 1024;
  return std::clamp<std::int64_t>(bytes / (4 * static_cast<std::int64_t>(threads)), kSmallest, kLargest);
}

// The counters of the pieces, kept for the process once made: a counter's
// buffers cost more to make than a small piece takes to count.
CounterShelf gCounterShelf;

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

// The records a reading of files is given and makes (history_records.h).
struct Keeping {
  const std::vector<BackupRecord>* kept = nullptr;
  std::vector<file::FileStamp> stamps;            // of each file, from its open descriptor
  std::optional<std::vector<BackupRecord>> made;  // once the history is whole
};

// Each file's first bytes (kProbe, or all of a shorter file), and with
// records its match with the record of its name.
void Probe(const std::vector<Source>& sources, int threads, Keeping* keeping, std::vector<std::string>& probes,
           std::vector<RecordMatch>& matches, std::vector<int>& errors) {
  const std::size_t n = sources.size();
  probes.assign(n, {});
  matches.assign(n, {});
  std::map<std::string_view, const BackupRecord*> byName;
  if (keeping != nullptr && keeping->kept != nullptr)
    for (const BackupRecord& r : *keeping->kept) byName.emplace(r.name, &r);
  RunOnCrew(n, threads, [&](std::size_t i) {
    probes[i].resize(static_cast<std::size_t>(std::min<std::int64_t>(sources[i].size, kProbe)));
    std::size_t got = 0;
    errors[i] = sources[i].ReadFully(0, probes[i].data(), probes[i].size(), got);
    probes[i].resize(got);
    if (errors[i] != 0 || keeping == nullptr) return;
    const auto found = byName.find(sources[i].name);
    errors[i] = MatchRecord(sources[i], keeping->stamps[i], probes[i], found == byName.end() ? nullptr : found->second,
                            matches[i]);
  });
}

// The history of these files; a file that fails to read is named in
// unreadable and left out. Once Ctrl-C is pressed, or abandon set, what it
// gives is unfinished: the caller's thread then ends the run or drops it.
// With keeping, a file its record stands for is not read again, and the
// records of every file read are made.
History HistoryOfSources(const std::vector<Source>& sources, int threads, std::int64_t pieceBytes,
                         const std::atomic<bool>& abandon, Keeping* keeping = nullptr) {
  std::int64_t bytes = 0;
  for (const Source& source : sources) bytes += source.size;
  threads = Threads(threads, bytes);
  if (pieceBytes <= 0) pieceBytes = PieceBytesFor(bytes, threads);
  History h;
  std::vector<int> errors(sources.size(), 0);
  std::vector<std::string> probes;
  std::vector<RecordMatch> matches;
  Probe(sources, threads, keeping, probes, matches, errors);
  // A comparison a record keeps stands while this file is as it was and
  // the other's first bytes are.
  const KnownComparison known = [&](std::size_t mine, std::size_t theirs) -> std::optional<bool> {
    if (!matches[mine].unchanged || !matches[theirs].frontKept) return std::nullopt;
    for (const BackupRecord::Compared& c : matches[mine].before->compared)
      if (c.with == sources[theirs].name) return c.heldWhole;
    return std::nullopt;
  };
  std::vector<std::vector<Comparison>> compared;
  const std::vector<std::size_t> held =
      HeldBy(sources, probes, threads, errors, abandon, keeping != nullptr ? known : KnownComparison(), compared);
  if (console::BreakRequested() || abandon.load()) return h;  // nothing is counted once stopped

  // The pieces of the files to count, the longest first, so that the last
  // ones taken are short and no thread is left with much to do alone. A
  // file is cut into pieces of about pieceBytes; its last piece reads on to
  // the file's end, as far as it has grown. A file counted from a resume
  // point is counted only from there; where its last complete line ends is
  // a piece's end, so that the days before it make its next resume point.
  struct Piece {
    std::size_t source;
    std::int64_t from, to;
    std::int64_t bytes;
    bool beforeLineEnd = false;  // ends at the file's new resume point
    int error = 0;
    bool ctrlZ = false;
    std::int64_t fileEndedAt = INT64_MAX;
    std::vector<DayCount> days;
  };
  std::vector<Piece> pieces;
  // Pieces over [from, to) of file i, the last to the file's end with toEnd.
  const auto cut = [&](std::size_t i, std::int64_t from, std::int64_t to, bool toEnd) {
    const std::int64_t count = std::max<std::int64_t>(1, (to - from) / pieceBytes);
    const std::int64_t length = (to - from) / count;
    for (std::int64_t k = 0; k < count; ++k) {
      const bool last = k + 1 == count;
      Piece& piece = pieces.emplace_back();
      piece.source = i;
      piece.from = from + length * k;
      piece.to = last ? (toEnd ? INT64_MAX : to) : from + length * (k + 1);
      piece.bytes = last ? to - piece.from : length;
      piece.beforeLineEnd = !toEnd;
    }
  };
  const auto toCount = [&](std::size_t i) {
    return errors[i] == 0 && held[i] == std::string::npos && !matches[i].CountKept();
  };
  // Where each file to count ends its last complete line, with records.
  if (keeping != nullptr) {
    std::vector<std::size_t> counting;
    for (std::size_t i = 0; i < sources.size(); ++i)
      if (toCount(i)) counting.push_back(i);
    RunOnCrew(counting.size(), threads, [&](std::size_t k) {
      const std::size_t i = counting[k];
      (void)FindLineEnd(sources[i], probes[i], matches[i]);  // failed: no new resume point, only
    });
  }
  std::vector<std::int64_t> lineEnds(sources.size(), 0);  // where a new resume point is made (0: none)
  for (std::size_t i = 0; i < sources.size(); ++i) {
    if (!toCount(i)) continue;
    const std::int64_t from = matches[i].resumeFrom != nullptr ? matches[i].resumeFrom->offset : 0;
    const std::int64_t lineEnd = matches[i].lineEnd.offset;
    if (lineEnd > 0 && lineEnd >= from) {
      lineEnds[i] = lineEnd;
      if (lineEnd > from) cut(i, from, lineEnd, false);
      cut(i, lineEnd, sources[i].size, true);
    } else {
      cut(i, from, sources[i].size, true);
    }
  }
  std::vector<std::size_t> order(pieces.size());
  for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return pieces[a].bytes > pieces[b].bytes; });
  RunOnCrew(order.size(), threads, [&](std::size_t k) {
    Piece& piece = pieces[order[k]];
    std::unique_ptr<DayCounter> counter = gCounterShelf.Take();
    piece.error = counter->Count(sources[piece.source], piece.from, piece.to, piece.days, abandon);
    piece.ctrlZ = counter->EndedAtCtrlZ();
    piece.fileEndedAt = counter->FileEndedAt();
    gCounterShelf.Put(std::move(counter));
  });
  if (console::BreakRequested() || abandon.load()) return h;

  // Each file's days, its pieces in order up to the first that ends at a
  // Ctrl-Z; a piece's lines before its first dated log-on line belong to
  // the day the pieces before it end with.
  // A file that ends before a piece of it does (before its size as listed,
  // for its last piece) was cut short while it was read: counted in part.
  std::vector<std::vector<DayCount>> days(sources.size());
  std::vector<std::size_t> beforeLineEnd(sources.size(), 0);  // of days[i], those before the new resume point
  std::vector<bool> ended(sources.size(), false);
  std::vector<bool> inPart(sources.size(), false);
  std::vector<bool> counted(sources.size(), false);
  std::vector<bool> ctrlZ(sources.size(), false);
  for (std::size_t i = 0; i < sources.size(); ++i) {
    if (matches[i].resumeFrom != nullptr) days[i] = matches[i].resumeFrom->days;
    beforeLineEnd[i] = days[i].size();
  }
  for (const Piece& piece : pieces) {
    const std::size_t i = piece.source;
    counted[i] = true;
    if (ended[i]) continue;
    if (piece.error != 0) {
      errors[i] = piece.error;
      ended[i] = true;
      continue;
    }
    days[i].insert(days[i].end(), piece.days.begin(), piece.days.end());
    if (piece.beforeLineEnd) beforeLineEnd[i] = days[i].size();
    ended[i] = ctrlZ[i] = piece.ctrlZ;
    if (piece.fileEndedAt < std::min(piece.to, sources[i].size)) inPart[i] = ended[i] = true;
  }
  std::map<std::int64_t, PeriodFigures> weeks, months;
  std::vector<BackupRecord> made;
  for (std::size_t i = 0; i < sources.size(); ++i) {
    if (errors[i] != 0) {
      h.unreadable.push_back(Unreadable(sources[i].name, errors[i]));
      continue;
    }
    h.sources.push_back({sources[i].name, sources[i].size,
                         held[i] == std::string::npos ? std::string() : sources[held[i]].name, inPart[i]});
    FileDays fileDays;
    // A file another holds whole counts only there, whatever its record kept.
    if (held[i] == std::string::npos && matches[i].CountKept()) {
      fileDays = *matches[i].before->counted;
    } else if (counted[i]) {
      fileDays = ResolvedDays(days[i]);
    }
    if (keeping != nullptr) {
      BackupRecord& r = made.emplace_back();
      r.name = sources[i].name;
      r.device = keeping->stamps[i].device;
      r.inode = keeping->stamps[i].inode;
      r.size = sources[i].size;
      r.headHash = matches[i].headHash;
      r.tailHash = matches[i].tailHash;
      // A count is kept only of a file read whole as it is now.
      if (matches[i].CountKept()) {
        r.counted = matches[i].before->counted;
        r.resume = matches[i].before->resume;
      } else if (counted[i] && !inPart[i] && StillAsMatched(sources[i], matches[i])) {
        r.counted = fileDays;
        // A count ended by a Ctrl-Z goes on from no point: the bytes after
        // it are never counted, however the file grows.
        if (!ctrlZ[i] && lineEnds[i] > 0) {
          const auto prefix = days[i].begin() + static_cast<std::ptrdiff_t>(beforeLineEnd[i]);
          r.resume = matches[i].lineEnd;
          r.resume->days = CompactDays({days[i].begin(), prefix});
        } else if (!ctrlZ[i] && matches[i].resumeFrom != nullptr) {
          r.resume = *matches[i].resumeFrom;  // no line ended since: the point stands
        }
      }
      for (const Comparison& c : compared[i]) r.compared.push_back({sources[c.with].name, c.heldWhole});
    }
    h.linesBeforeAnyDate += fileDays.undatedLines;
    for (const DayCount& c : fileDays.days) {
      const Date d = DateOfDay(c.day);
      const Date monday = WeekStart(d);
      PeriodFigures& w = weeks[DayNumber(monday)];
      if (w.name.empty()) {  // a week first met
        w.name = IsoWeekName(d);
        w.first = monday;
        w.last = DateOfDay(DayNumber(monday) + 6);
      }
      Add(w, c);
      const Date firstOfMonth{d.year, d.month, 1};
      PeriodFigures& m = months[DayNumber(firstOfMonth)];
      if (m.name.empty()) {
        m.name = MonthName(d);
        m.first = firstOfMonth;
        m.last = DateOfDay(DayNumber(d.month == 12 ? Date{d.year + 1, 1, 1} : Date{d.year, d.month + 1, 1}) - 1);
      }
      Add(m, c);
    }
  }
  for (auto& [day, p] : weeks) h.weeks.push_back(p);
  for (auto& [day, p] : months) h.months.push_back(p);
  if (keeping != nullptr) keeping->made = std::move(made);
  return h;
}

}  // namespace

History HistoryOf(const std::vector<LogCopy>& copies, int threads, std::int64_t pieceBytes) {
  std::vector<Source> sources;
  for (const LogCopy& c : copies) sources.push_back({c.name, static_cast<std::int64_t>(c.bytes.size()), c.bytes});
  const std::atomic<bool> never{false};
  History h = HistoryOfSources(sources, threads, pieceBytes, never);
  console::CheckBreak();
  return h;
}

// A reading of the history: the files found, those opened, and what
// counting them gave.
struct HistoryReading::State {
  HistoryRequest request;
  std::vector<std::string> names;       // to be opened
  std::vector<std::string> unreadable;  // what the listing and the opens could not read
  std::vector<std::unique_ptr<file::File>> files;
  std::vector<Source> sources;  // the files opened (or sized), in the same order
  bool oneAtATime = false;      // no file held open: each read opens its file
  History counted;
  std::exception_ptr failure;  // what counting threw
  std::atomic<bool> abandon{false};
  std::shared_ptr<Crew::Batch> counting;  // the count beside the run, if handed to the crew
  Keeping keeping;                        // with records asked for: the files' stamps, the records made
  bool opened = false;                    // Open or SizeEach done

  // The backups on the drive, and the log.
  void List() {
    std::vector<std::string> listed;
    const std::string prefix = file::DrivePrefix(request.backupDrive);
    if (const int e = file::ListDrive(request.backupDrive, listed)) {
      unreadable.push_back("the backup drive " + (prefix.empty() ? std::string("(the board directory)") : prefix) +
                           " cannot be read (" + file::ErrorMeaning(e) + "); the history holds the log only");
    }
    const bool nodes = !request.nodeLogNames.empty();
    for (const std::string& n : listed)
      if (IsBackupName(n) || (nodes && IsNodeBackupName(n))) names.push_back(prefix + n);
    if (!request.logName.empty()) names.push_back(request.logName);
    for (const std::string& n : request.nodeLogNames) names.push_back(n);
  }

  // A log (any node's) missing from its directory is one the board has not
  // made yet (a backup day took it away, and no call came since): nothing
  // to read, and no fault.
  bool NotMadeYet(const std::string& name, int error) const {
    if (error != file::kFileNotFound) return false;
    return name == request.logName ||
           std::find(request.nodeLogNames.begin(), request.nodeLogNames.end(), name) != request.nodeLogNames.end();
  }

  // Opened one after the other on the thread the run works on (the file
  // layer keeps what it did last); read on the history's threads. The
  // backups are opened in their drive's directory, pinned once (where that
  // fails, each by its name).
  void Open() {
    opened = true;
    file::PinnedDirectory drive;
    (void)file::OpenDriveDirectory(drive, request.backupDrive);  // not pinned: each opened by its name
    for (const std::string& n : names) {
      auto f = std::make_unique<file::File>();
      file::FileStamp stamp;
      int e = file::OpenReadIn(*f, drive, n, stamp);
      if (e != 0) {
        if (f->IsOpen()) file::Abandon(*f);
        if (!NotMadeYet(n, e)) unreadable.push_back(Unreadable(n, e));
        continue;
      }
      sources.push_back({n, stamp.size, {}, f.get()});
      keeping.stamps.push_back(stamp);
      files.push_back(std::move(f));
    }
  }

  // Whether every file may be held open and still leave the run
  // kFilesAtOnce descriptors, once the soft limit is raised toward the hard
  // one where it must be.
  bool RoomForAll() const {
    int needed = 0, allowed = 0;
    return file::EnsureDescriptorBudget(static_cast<int>(names.size()), needed, allowed) == file::kOk;
  }

  // Where there is no room for all: each file sized now and opened again
  // for each read, on one thread, so the history holds one descriptor at a
  // time and no backup is left out for want of descriptors.
  void SizeEach() {
    opened = true;
    oneAtATime = true;
    for (const std::string& n : names) {
      file::File f;
      std::int64_t size = 0;
      int e = file::OpenRead(f, n);
      if (e == 0) e = file::FileSize(f, size);
      if (f.IsOpen()) {
        const int closed = file::Close(f);
        if (e == 0) e = closed;
      }
      if (e != 0) {
        if (!NotMadeYet(n, e)) unreadable.push_back(Unreadable(n, e));
        continue;
      }
      Source& source = sources.emplace_back();
      source.name = n;
      source.size = size;
      source.openForEachRead = true;
    }
  }

  // Every file held open where there is room, else sized for reads one at
  // a time.
  void OpenOrSize() {
    if (RoomForAll()) {
      Open();
    } else {
      SizeEach();
    }
  }

  void Count() {
    const bool keep = request.records.has_value() && !oneAtATime;
    keeping.kept = keep ? &*request.records : nullptr;
    counted = HistoryOfSources(sources, oneAtATime ? 1 : request.threads, 0, abandon, keep ? &keeping : nullptr);
  }

  // Closed on the run's thread too, once counted.
  History Close() {
    History h = std::move(counted);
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
};

HistoryReading::HistoryReading(const HistoryRequest& request) : state_(std::make_unique<State>()) {
  State& s = *state_;
  s.request = request;
  s.List();
  // Counted beside the run's other work only where the files, held open
  // meanwhile, leave the run every descriptor it may need; else all of it
  // waits for Finish.
  if (!s.RoomForAll()) return;
  s.Open();
  // Without a thread to be had, the files are counted at Finish.
  s.counting = TheCrew().Hand(
      [&s](std::size_t) {
        const file::QuietOperations quiet;  // the run's failure lines name the run's own files
        try {
          s.Count();
        } catch (...) {
          s.failure = std::current_exception();
        }
      },
      1, 1);
}

HistoryReading::~HistoryReading() {
  State& s = *state_;
  s.abandon = true;
  if (s.counting != nullptr) TheCrew().Finish(*s.counting);
  for (const std::unique_ptr<file::File>& f : s.files)
    if (f->IsOpen()) file::Abandon(*f);
}

History HistoryReading::Finish() {
  State& s = *state_;
  if (s.counting != nullptr) {
    TheCrew().Finish(*s.counting);
    s.counting.reset();
  } else {
    if (!s.opened) s.OpenOrSize();
    s.Count();
  }
  if (s.failure) std::rethrow_exception(s.failure);
  console::CheckBreak();
  return s.Close();
}

std::optional<std::vector<BackupRecord>> HistoryReading::TakeRecords() { return std::move(state_->keeping.made); }

History ReadHistory(const HistoryRequest& request) {
  HistoryReading::State s;
  s.request = request;
  s.List();
  s.OpenOrSize();
  s.Count();
  console::CheckBreak();
  return s.Close();
}

}  // namespace verla::report
