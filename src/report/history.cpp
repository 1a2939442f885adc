#include "report/history.h"

#include <pthread.h>
#include <sched.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>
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
// Each piece is read a block at a time into its counter's buffer, with the
// last bytes of the block before kept in front: enough for a line's first
// 255 bytes on either side of a log-on mark. Small blocks keep a counter's
// buffers within a processor's own cache, and a new thread's first pages
// few.
constexpr std::size_t kBlock = 64 * 1024;
constexpr std::size_t kKept = 1024;
// Files whose first bytes (this many, or all of the shorter) differ hold
// neither the other.
constexpr std::size_t kProbe = 4096;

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

// Each helper, as it starts, readies a counter for the pieces (the first
// helper two: one for the thread that asked).
void ReadyCounters(int count);

// A thread of the history's takes no signal: one sent to the process
// reaches the thread it always did.
void BlockSignals() {
  sigset_t all;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, nullptr);
}

// The threads that count, started the first time they are wanted and kept,
// parked, for the rest of the process: Run(count, threads, work) calls
// work(i) for every i in [0, count) on the calling thread and up to
// threads - 1 of the crew's, and returns when all are done. Each new helper
// starts up to two more, so that a dozen are at work within a few thread
// starts' time and the caller starts none but the first; and no helper
// ever ends, since a thread's end costs the whole process a flush of its
// address space on every processor it ran on. Helpers block every signal,
// so a signal sent to the process reaches the thread it always did.
class Crew {
 public:
  template <typename Work>
  void Run(std::size_t count, int threads, Work&& work) {
    const std::function<void(std::size_t)> job = std::forward<Work>(work);
    const auto batch = std::make_shared<Batch>();
    batch->job = &job;
    batch->count = count;
    const auto wanted = std::min(static_cast<std::size_t>(std::max(threads, 1) - 1), count > 0 ? count - 1 : 0);
    batch->seats = static_cast<std::ptrdiff_t>(wanted);
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      current_ = batch;
      ++number_;
      if (wanted > target_) target_ = wanted;
    }
    wake_.notify_all();
    StartHelpers(1);
    TakeItems(*batch);
    for (std::size_t done = batch->done.load(); done < count; done = batch->done.load()) batch->done.wait(done);
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      if (current_ == batch) current_.reset();
    }
    if (batch->failure) std::rethrow_exception(batch->failure);
  }

 private:
  struct Batch {
    const std::function<void(std::size_t)>* job = nullptr;
    std::size_t count = 0;
    std::atomic<std::size_t> next{0}, done{0};
    std::atomic<std::ptrdiff_t> seats{0};  // helpers still wanted
    std::mutex failed;
    std::exception_ptr failure;  // the first item that threw
  };

  static void TakeItems(Batch& batch) {
    for (std::size_t i; (i = batch.next.fetch_add(1)) < batch.count;) {
      try {
        (*batch.job)(i);
      } catch (...) {
        const std::lock_guard<std::mutex> lock(batch.failed);
        if (!batch.failure) batch.failure = std::current_exception();
      }
      if (batch.done.fetch_add(1) + 1 == batch.count) batch.done.notify_all();
    }
  }

  // Starts up to `more` helpers while fewer than the target are started. A
  // thread the system will not start (a limit on processes) is none: the
  // work is done by those there are, the caller's own thread at least.
  void StartHelpers(int more) {
    for (int k = 0; k < more; ++k) {
      bool first;
      {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (started_ >= target_) return;
        first = ++started_ == 1;
      }
      try {
        std::thread([this, first] { Help(first); }).detach();
      } catch (const std::system_error&) {
        const std::lock_guard<std::mutex> lock(mutex_);
        --started_;
        return;
      }
    }
  }

  void Help(bool first) {
    BlockSignals();
    const file::QuietOperations quiet;  // reads beside the run's own work
    StartHelpers(2);
    ReadyCounters(first ? 2 : 1);
    std::uint64_t seen = 0;
    for (;;) {
      std::shared_ptr<Batch> batch;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        wake_.wait(lock, [&] { return current_ != nullptr && number_ != seen; });
        seen = number_;
        batch = current_;
      }
      if (batch->seats.fetch_sub(1) > 0) TakeItems(*batch);
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::shared_ptr<Batch> current_;  // the batch at work, if any
  std::uint64_t number_ = 0;        // batches begun
  std::size_t target_ = 0;          // helpers wanted so far
  std::size_t started_ = 0;         // helpers started
};

// Where one file's bytes come from: memory (HistoryOf), an open file
// (ReadHistory), or the file opened by its name for each read, where the
// process may not hold every file open at once. Read gives 0 or a DOS error
// number, got 0 at the end.
struct Source {
  std::string name;
  std::int64_t size = 0;
  std::string_view memory;          // when the bytes are in memory
  const file::File* file = nullptr;  // when the file is held open
  bool openForEachRead = false;
  int Read(std::int64_t at, char* into, std::size_t want, std::size_t& got) const {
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

  // Every page of the buffers written once: the first piece then does not
  // wait for the memory to be mapped, a page at a time.
  void Touch() {
    std::memset(buffer_.get(), 0, kKept + kBlock);
    std::memset(cutter_.Window(), 0, cutter_.WindowBytes());
  }

  // Leaves the piece half counted once Ctrl-C is pressed or abandon is set.
  int Count(const Source& source, std::int64_t from, std::int64_t to, std::vector<DayCount>& days,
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
      if (last) break;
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

  // Whether the piece just counted ended at a Ctrl-Z.
  bool EndedAtCtrlZ() const { return ctrlZ_; }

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

  analysis::LineCutter cutter_;
  std::unique_ptr<char[]> buffer_;
  std::unique_ptr<analysis::LineCounts> counts_;
  std::int64_t day_ = -1;
  std::int64_t from_ = 0, to_ = INT64_MAX;  // the piece
  bool ctrlZ_ = false;
  std::int64_t fed_ = 0;       // file offset of the next byte for the cutter
  std::size_t kept_ = 0;       // bytes kept in front of the block
  std::int64_t keptAt_ = 0;    // file offset of buffer byte 0
  std::size_t scanFrom_ = 0;   // where the search for marks goes on
  char lastText_[8] = {};       // the last date text parsed, and its day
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

// The history's threads and their counters, made at start-up and never
// destroyed: the helpers wait on the crew until the process ends.
Crew* const gHistoryCrew = new Crew;
CounterShelf* const gCounterShelf = new CounterShelf;

void ReadyCounters(int count) {
  for (int k = 0; k < count; ++k) {
    auto counter = std::make_unique<DayCounter>();
    counter->Touch();
    gCounterShelf->Put(std::move(counter));
  }
}

// For each file, the one whose first bytes are all of it (or npos). Files
// whose first kProbe bytes differ are not compared further.
std::vector<std::size_t> HeldBy(const std::vector<Source>& sources, Crew& crew, int threads, std::vector<int>& errors,
                                const std::atomic<bool>& abandon) {
  const std::size_t n = sources.size();
  std::vector<std::string> probe(n);
  crew.Run(n, threads, [&](std::size_t i) {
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
  crew.Run(n, threads, [&](std::size_t k) {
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
        if (console::BreakRequested() || abandon.load()) return;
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
// unreadable and left out. Once Ctrl-C is pressed, or abandon set, what it
// gives is unfinished: the caller's thread then ends the run or drops it.
History HistoryOfSources(const std::vector<Source>& sources, int threads, std::int64_t pieceBytes,
                         const std::atomic<bool>& abandon) {
  std::int64_t bytes = 0;
  for (const Source& source : sources) bytes += source.size;
  threads = Threads(threads, bytes);
  if (pieceBytes <= 0) pieceBytes = PieceBytesFor(bytes, threads);
  Crew& crew = *gHistoryCrew;
  History h;
  std::vector<int> errors(sources.size(), 0);
  const std::vector<std::size_t> held = HeldBy(sources, crew, threads, errors, abandon);
  if (console::BreakRequested() || abandon.load()) return h;  // nothing is counted once stopped

  // The pieces of the files to count, the longest first, so that the last
  // ones taken are short and no thread is left with much to do alone. A
  // file is cut into pieces of about pieceBytes; its last piece reads on to
  // the file's end, as far as it has grown.
  struct Piece {
    std::size_t source;
    std::int64_t from, to;
    std::int64_t bytes;
    int error = 0;
    bool ctrlZ = false;
    std::vector<DayCount> days;
  };
  std::vector<Piece> pieces;
  for (std::size_t i = 0; i < sources.size(); ++i) {
    if (errors[i] != 0 || held[i] != std::string::npos) continue;
    const std::int64_t count = std::max<std::int64_t>(1, sources[i].size / pieceBytes);
    const std::int64_t length = sources[i].size / count;
    for (std::int64_t k = 0; k < count; ++k) {
      const bool last = k + 1 == count;
      Piece& piece = pieces.emplace_back();
      piece.source = i;
      piece.from = length * k;
      piece.to = last ? INT64_MAX : length * (k + 1);
      piece.bytes = last ? sources[i].size - piece.from : length;
    }
  }
  std::vector<std::size_t> order(pieces.size());
  for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return pieces[a].bytes > pieces[b].bytes; });
  crew.Run(order.size(), threads, [&](std::size_t k) {
    Piece& piece = pieces[order[k]];
    std::unique_ptr<DayCounter> counter = gCounterShelf->Take();
    piece.error = counter->Count(sources[piece.source], piece.from, piece.to, piece.days, abandon);
    piece.ctrlZ = counter->EndedAtCtrlZ();
    gCounterShelf->Put(std::move(counter));
  });
  if (console::BreakRequested() || abandon.load()) return h;

  // Each file's days, its pieces in order up to the first that ends at a
  // Ctrl-Z; a piece's lines before its first dated log-on line belong to
  // the day the pieces before it end with.
  std::vector<std::vector<DayCount>> days(sources.size());
  std::vector<bool> ended(sources.size(), false);
  for (const Piece& piece : pieces) {
    const std::size_t i = piece.source;
    if (ended[i]) continue;
    if (piece.error != 0) {
      errors[i] = piece.error;
      ended[i] = true;
      continue;
    }
    days[i].insert(days[i].end(), piece.days.begin(), piece.days.end());
    ended[i] = piece.ctrlZ;
  }
  std::map<std::int64_t, PeriodFigures> weeks, months;
  for (std::size_t i = 0; i < sources.size(); ++i) {
    if (errors[i] != 0) {
      h.unreadable.push_back(Unreadable(sources[i].name, errors[i]));
      continue;
    }
    h.sources.push_back({sources[i].name, sources[i].size,
                         held[i] == std::string::npos ? std::string() : sources[held[i]].name});
    // The lines before a file's first dated log-on line go with its first
    // day; those a piece holds before its first go with the day before.
    std::int64_t firstDay = -1;
    for (const DayCount& c : days[i])
      if (firstDay < 0) firstDay = c.day;
    std::int64_t dayBefore = firstDay;
    for (DayCount c : days[i]) {
      if (c.day < 0) c.day = dayBefore;
      dayBefore = c.day;
      if (c.day < 0) {
        h.linesBeforeAnyDate += c.lines;
        continue;
      }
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
  std::vector<Source> sources;          // the files opened (or sized), in the same order
  bool oneAtATime = false;              // no file held open: each read opens its file
  History counted;
  std::exception_ptr failure;           // what counting threw
  std::atomic<bool> abandon{false};
  std::thread counting;                 // the count beside the run, if begun
  bool opened = false;                  // Open or SizeEach done

  // The backups on the drive, and the log.
  void List() {
    std::vector<std::string> listed;
    const std::string prefix = file::DrivePrefix(request.backupDrive);
    if (const int e = file::ListDrive(request.backupDrive, listed)) {
      unreadable.push_back("the backup drive " + (prefix.empty() ? std::string("(the board directory)") : prefix) +
                           " cannot be read (" + file::ErrorMeaning(e) + "); the history holds the log only");
    }
    for (const std::string& n : listed)
      if (IsBackupName(n)) names.push_back(prefix + n);
    if (!request.logName.empty()) names.push_back(request.logName);
  }

  // Opened one after the other on the thread the run works on (the file
  // layer keeps what it did last); read on the history's threads.
  void Open() {
    opened = true;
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
        unreadable.push_back(Unreadable(n, e));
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

  void Count() { counted = HistoryOfSources(sources, oneAtATime ? 1 : request.threads, 0, abandon); }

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
  try {
    s.counting = std::thread([&s] {
      BlockSignals();
      const file::QuietOperations quiet;  // the run's failure lines name the run's own files
      try {
        s.Count();
      } catch (...) {
        s.failure = std::current_exception();
      }
    });
  } catch (const std::system_error&) {
    // No thread to be had: the files are counted at Finish.
  }
}

HistoryReading::~HistoryReading() {
  State& s = *state_;
  s.abandon = true;
  if (s.counting.joinable()) s.counting.join();
  for (const std::unique_ptr<file::File>& f : s.files)
    if (f->IsOpen()) file::Abandon(*f);
}

History HistoryReading::Finish() {
  State& s = *state_;
  if (s.counting.joinable()) {
    s.counting.join();
  } else {
    if (!s.opened) s.OpenOrSize();
    s.Count();
  }
  if (s.failure) std::rethrow_exception(s.failure);
  console::CheckBreak();
  return s.Close();
}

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
