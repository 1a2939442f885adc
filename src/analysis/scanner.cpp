#include "analysis/scanner.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "analysis/checkpoint_reads.h"
#include "analysis/line_rules.h"
#include "analysis/log_checkpoint.h"
#include "analysis/progress.h"
#include "analysis/scan_sites.h"
#include "analysis/scanner_testing.h"
#include "analysis/window_scan.h"
#include "common/crew.h"
#include "console/console.h"
#include "failure/runtime_error.h"
#include "file/block_read.h"
#include "file/dos_path.h"
#include "file/file_ops.h"
#include "records/activity_tallies.h"
#include "records/config_record.h"
#include "stop/stop.h"

namespace verla {

namespace analysis {

namespace {

// A piece's last line is read this far past the piece's end: enough for
// its first 255 bytes and the line end behind them.
constexpr std::int64_t kPieceTail = 256;
// The spinner is brought up to date, and Ctrl-C looked for, this often.
constexpr std::int64_t kPaceMs = 33;

std::optional<ScanSettings> gScanSettings;

std::int64_t SteadyMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

int ProcessorsToUse() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

// A log of `size` bytes on `threads` threads: about four pieces a thread,
// so that no thread waits long for the last ones, of 1 to 4 MiB.
std::size_t PieceBytesFor(std::int64_t size, int threads) {
  constexpr std::int64_t kSmallest = 1024 * 1024;
  const std::int64_t even = size / (4 * static_cast<std::int64_t>(threads));
  return static_cast<std::size_t>(std::clamp(even, kSmallest, static_cast<std::int64_t>(kLargestPieceBytes)));
}

// How a log is read: cut into pieces from its first byte (a regular file
// that has bytes), to its end like a pipe, or so when it is a regular file
// whose size reads 0: almost always an empty log, else one written to since
// its size was read or a file of the kernel's (/proc/cpuinfo).
enum class LogReading { kPieces, kStream, kEmptyFile };

// A regular file whose size reads 0 is read through a window this long: the
// empty log of a quiet night takes no full window from the system for a read
// that finds nothing.
constexpr std::size_t kEmptyFileWindowBytes = 16 * 1024;

// The settings of a scan of a log of `size` bytes (0 for a stream), read
// that way; a log read like a stream needs no count of the processors.
ScanSettings Settings(std::int64_t size, LogReading reading) {
  ScanSettings s = gScanSettings.value_or(ScanSettings{0, 0, 0, nullptr});
  if (s.windowBytes == 0)
    s.windowBytes = reading == LogReading::kEmptyFile ? kEmptyFileWindowBytes : kDefaultWindowBytes;
  if (s.threads <= 0) s.threads = reading == LogReading::kPieces ? ProcessorsToUse() : 1;
  s.threads = std::min(s.threads, kMaxScanThreads);
  if (s.pieceBytes == 0) s.pieceBytes = PieceBytesFor(size, s.threads);
  if (s.clockMs == nullptr) s.clockMs = SteadyMs;
  return s;
}

// What one scan has gathered so far: the counts from zero, whether a dated
// log-on line has given the period's start, and the lines shown.
struct ScanState {
  ActivityTallies tallies{};
  bool periodStartTaken = false;
  std::int64_t linesShown = 0;
};

// Brings the spinner up to the lines counted so far, and stops the run on a
// Ctrl-C, at most every kPaceMs; Settle does both at once.
class Pacer {
 public:
  Pacer(std::int64_t (*clockMs)(), std::int64_t& linesShown)
      : clockMs_(clockMs), last_(clockMs()), linesShown_(linesShown) {}
  bool Due() const { return clockMs_() - last_ >= kPaceMs; }
  void Show(std::uint64_t lines) {
    last_ = clockMs_();
    Settle(lines);
  }
  void Settle(std::uint64_t lines) {
    console::CheckBreak();
    AdvanceProgress(lines - shown_);
    linesShown_ += static_cast<std::int64_t>(lines - shown_);
    shown_ = lines;
    // A look at the keyboard (and the screen brought up to date) even when
    // no line has ended since: a line that never ends still stops on Ctrl-C.
    stop::PollBreak();
  }

 private:
  std::int64_t (*clockMs_)();
  std::int64_t last_;
  std::int64_t& linesShown_;
  std::uint64_t shown_ = 0;
};

// Standard input, a pipe or a device: read from where it stands to its end.
void ScanStream(file::File& log, const ScanSettings& settings, ScanState& scan) {
  auto countsHeld = std::make_unique<LineCounts>();
  LineCounts& counts = *countsHeld;
  LineCutter cutter(settings.windowBytes);
  cutter.StartAtBeginning(counts);
  Pacer pacer(settings.clockMs, scan.linesShown);
  for (;;) {
    std::size_t got = 0;
    CheckIo(file::ReadNextBlock(log, cutter.Window(), cutter.WindowBytes(), got), loc::kScanRead);
    if (got == 0) {
      cutter.Finish();
      break;
    }
    const bool more = cutter.Take(got);
    if (pacer.Due()) pacer.Show(counts.lines);
    if (!more) break;
  }
  AppendCounts(scan.tallies, scan.periodStartTaken, counts);
  pacer.Settle(counts.lines);
}

// One piece of a regular file and what became of it.
struct PieceResult {
  LineCounts counts;
  bool holdsCtrlZ;  // the log ends inside this piece
  int error;        // a failed read
};

// Counts the lines that begin in [at, end) of a regular file of `size`
// bytes. `abandon` tells, between windows, that the piece is no longer
// wanted.
template <typename Abandon>
void ScanPiece(const file::File& log, std::int64_t size, std::int64_t at, std::int64_t end, LineCutter& cutter,
               PieceResult& result, Abandon abandon) {
  result.counts = LineCounts{};
  result.holdsCtrlZ = false;
  result.error = 0;
  int before2 = -1, before1 = -1;
  if (at > 0) {
    // The bytes just before the piece tell whether a line begins at its
    // first byte.
    unsigned char before[2] = {};
    const std::int64_t from = std::max<std::int64_t>(at - 2, 0);
    const auto want = static_cast<std::size_t>(at - from);
    std::size_t got = 0;
    std::size_t have = 0;
    while (have < want) {
      if ((result.error =
               file::ReadBlockAt(log, from + static_cast<std::int64_t>(have), before + have, want - have, got)) != 0)
        return;
      if (got == 0) return;  // the file shrank under us: nothing here
      have += got;
    }
    before1 = before[want - 1];
    if (want == 2) before2 = before[0];
  }
  cutter.StartPiece(result.counts, at, end, before2, before1);
  const std::int64_t dataEnd = std::min(size, end + kPieceTail);
  std::int64_t offset = at;
  bool more = true;
  while (more && offset < dataEnd) {
    if (abandon()) return;
    const auto want = static_cast<std::size_t>(
        std::min<std::int64_t>(static_cast<std::int64_t>(cutter.WindowBytes()), dataEnd - offset));
    std::size_t got = 0;
    if ((result.error = file::ReadBlockAt(log, offset, cutter.Window(), want, got)) != 0) return;
    if (got == 0) break;  // the file shrank: its end is here
    offset += static_cast<std::int64_t>(got);
    more = cutter.Take(got);
  }
  if (more && (offset >= size || offset < dataEnd)) cutter.Finish();
  result.holdsCtrlZ = cutter.CtrlZAt() >= 0 && cutter.CtrlZAt() < end;
}

// Adds a piece to the tallies and to the lines counted; false once the log
// has ended.
bool Merge(const PieceResult& piece, ScanState& scan, std::uint64_t& lines) {
  CheckIo(piece.error, loc::kScanRead);
  AppendCounts(scan.tallies, scan.periodStartTaken, piece.counts);
  lines += piece.counts.lines;
  return !piece.holdsCtrlZ;
}

// The lines of a regular file of `size` bytes that begin in [from, to), cut
// into pieces of pieceBytes.
struct Stretch {
  std::int64_t size, from, to;
  std::int64_t Pieces(std::size_t pieceBytes) const {
    const auto p = static_cast<std::int64_t>(pieceBytes);
    return (to - from + p - 1) / p;
  }
  std::int64_t PieceAt(std::int64_t k, std::size_t pieceBytes) const {
    return from + k * static_cast<std::int64_t>(pieceBytes);
  }
  std::int64_t PieceEnd(std::int64_t k, std::size_t pieceBytes) const {
    return std::min(to, PieceAt(k + 1, pieceBytes));
  }
};

// One thread: the pieces one after the other. False once the log has ended
// at a Ctrl-Z.
bool ScanPiecesHere(const file::File& log, const Stretch& stretch, const ScanSettings& settings, ScanState& scan) {
  std::uint64_t lines = 0;
  LineCutter cutter(settings.windowBytes);
  Pacer pacer(settings.clockMs, scan.linesShown);
  auto piece = std::make_unique<PieceResult>();
  const std::int64_t pieces = stretch.Pieces(settings.pieceBytes);
  const std::size_t p = settings.pieceBytes;
  bool more = true;
  for (std::int64_t k = 0; k < pieces && more; ++k) {
    // Between the reads of a piece too: on slow storage a piece takes long.
    ScanPiece(log, stretch.size, stretch.PieceAt(k, p), stretch.PieceEnd(k, p), cutter, *piece, [&] {
      if (pacer.Due()) pacer.Show(lines);
      return false;
    });
    more = Merge(*piece, scan, lines);
    if (pacer.Due()) pacer.Show(lines);
  }
  pacer.Settle(lines);
  return more;
}

// Several of the crew's threads take the pieces in turn from a shared
// counter; each piece is counted into a slot of a ring, and this thread adds
// the slots up in the log's order. A thread waits for its slot only while
// the piece that used it before is not yet added, so the memory held does
// not grow with the log.
class PiecePool {
 public:
  PiecePool(const file::File& log, const Stretch& stretch, const ScanSettings& settings)
      : log_(log),
        stretch_(stretch),
        settings_(settings),
        pieces_(stretch.Pieces(settings.pieceBytes)),
        slots_(static_cast<std::size_t>(2 * settings.threads)) {
    for (std::size_t i = 0; i < slots_.size(); ++i) {
      slots_[i] = std::make_unique<Slot>();
      slots_[i]->turn = static_cast<std::int64_t>(i);
    }
    // Each worker takes pieces until none is left; a limit on processes
    // leaves fewer threads, and those there are take every piece.
    const auto workers = static_cast<std::size_t>(std::min<std::int64_t>(settings.threads, pieces_));
    workers_ = TheCrew().Hand([this](std::size_t) { Work(); }, workers, workers);
  }
  // Whether the crew has a thread for it; without one the pieces are
  // counted here.
  bool HasWorkers() const { return workers_ != nullptr; }
  ~PiecePool() { StopWorkers(); }
  PiecePool(const PiecePool&) = delete;
  PiecePool& operator=(const PiecePool&) = delete;

  // False once the log has ended at a Ctrl-Z.
  bool Run(ScanState& scan) {
    std::uint64_t lines = 0;
    bool more = true;
    Pacer pacer(settings_.clockMs, scan.linesShown);
    for (std::int64_t k = 0; k < pieces_; ++k) {
      Slot& slot = SlotOf(k);
      {
        std::unique_lock<std::mutex> lock(mutex_);
        while (!(slot.piece == k && slot.done)) {
          cv_.wait_for(lock, std::chrono::milliseconds(kPaceMs));
          if (console::BreakRequested() || pacer.Due()) {
            lock.unlock();
            if (console::BreakRequested()) StopWorkers();
            pacer.Show(lines);
            lock.lock();
          }
        }
      }
      // A failed read stops the run here, once the pieces before it count.
      if (slot.result.error != 0) StopWorkers();
      more = Merge(slot.result, scan, lines);
      {
        const std::lock_guard<std::mutex> lock(mutex_);
        slot.piece = -1;
        slot.turn = k + static_cast<std::int64_t>(slots_.size());
      }
      cv_.notify_all();
      if (!more) break;
      if (pacer.Due()) pacer.Show(lines);
    }
    StopWorkers();
    pacer.Settle(lines);
    return more;
  }

 private:
  struct Slot {
    std::int64_t turn = 0;    // the piece that may take the slot next
    std::int64_t piece = -1;  // the piece in it, -1 while free
    bool done = false;
    PieceResult result;
  };
  Slot& SlotOf(std::int64_t k) { return *slots_[static_cast<std::size_t>(k) % slots_.size()]; }

  void Work() {
    LineCutter cutter(settings_.windowBytes);
    const std::size_t p = settings_.pieceBytes;
    for (;;) {
      const std::int64_t k = next_.fetch_add(1);
      if (k >= pieces_ || k > lastWanted_.load()) return;
      Slot& slot = SlotOf(k);
      {
        std::unique_lock<std::mutex> lock(mutex_);
        cv_.wait(lock, [&] { return slot.turn == k || stopping_; });
        if (stopping_) return;
        slot.piece = k;
        slot.done = false;
      }
      ScanPiece(log_, stretch_.size, stretch_.PieceAt(k, p), stretch_.PieceEnd(k, p), cutter, slot.result,
                [&] { return stopping_.load() || k > lastWanted_.load(); });
      if (slot.result.holdsCtrlZ || slot.result.error != 0) {
        // No piece after this one is wanted.
        std::int64_t last = lastWanted_.load();
        while (k < last && !lastWanted_.compare_exchange_weak(last, k)) {
        }
      }
      {
        const std::lock_guard<std::mutex> lock(mutex_);
        slot.done = true;
      }
      cv_.notify_all();
    }
  }

  void StopWorkers() {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    cv_.notify_all();
    // A worker not yet begun returns at once, here or on the crew.
    if (workers_ != nullptr) TheCrew().Finish(*workers_);
    workers_.reset();
  }

  const file::File& log_;
  const Stretch stretch_;
  const ScanSettings settings_;
  const std::int64_t pieces_;
  std::vector<std::unique_ptr<Slot>> slots_;
  std::shared_ptr<Crew::Batch> workers_;
  std::mutex mutex_;
  std::condition_variable cv_;
  std::atomic<bool> stopping_{false};
  std::atomic<std::int64_t> next_{0};
  std::atomic<std::int64_t> lastWanted_{INT64_MAX};
};

}  // namespace

void SetScanSettings(std::optional<ScanSettings> settings) { gScanSettings = settings; }

}  // namespace analysis

namespace analysis {

namespace {

// The lines that begin in the stretch, on the threads there are; false once
// the log has ended at a Ctrl-Z.
bool ScanStretch(const file::File& log, const Stretch& stretch, const ScanSettings& settings, ScanState& scan) {
  if (settings.threads == 1 || stretch.to - stretch.from <= static_cast<std::int64_t>(settings.pieceBytes))
    return ScanPiecesHere(log, stretch, settings, scan);
  PiecePool pool(log, stretch, settings);
  if (pool.HasWorkers()) return pool.Run(scan);
  return ScanPiecesHere(log, stretch, settings, scan);
}

// A regular file, from the kept checkpoint when it still holds: the lines up
// to the last complete one, where the checkpoint made is taken, then the
// last line if it has no CR yet. The lines the kept checkpoint counted.
std::int64_t ScanWithCheckpoint(file::File& log, std::int64_t size, const ScanSettings& settings, ScanState& scan,
                                ScanResume& resume) {
  resume.made.reset();
  resume.resumed = false;
  file::FileStamp stamp;
  const bool stamped = file::Stat(log, stamp) == 0;
  std::int64_t from = 0, keptLines = 0;
  if (stamped && resume.kept != nullptr && CheckpointHolds(log, stamp, size, *resume.kept)) {
    from = resume.kept->offset;
    scan.tallies = resume.kept->tallies;
    scan.periodStartTaken = resume.kept->periodStartTaken;
    keptLines = resume.kept->lines;
    resume.resumed = true;
  }
  std::int64_t end = size;
  const bool ended = stamped && FindLastLineEnd(log, from, size, end);
  if (!ended) end = size;
  if (!ScanStretch(log, Stretch{size, from, end}, settings, scan)) return keptLines;  // a Ctrl-Z: none made
  if (ended && end > 0) {
    LogCheckpoint made;
    made.device = stamp.device;
    made.inode = stamp.inode;
    made.offset = end;
    made.tallies = scan.tallies;
    made.periodStartTaken = scan.periodStartTaken;
    made.lines = keptLines + scan.linesShown;
    if (ReadCheckpointHashes(log, end, made)) resume.made = made;
  }
  // A scan that met a Ctrl-Z keeps no checkpoint: the next one reads the
  // log from its first byte.
  if (end < size && !ScanStretch(log, Stretch{size, end, size}, settings, scan)) resume.made.reset();
  return keptLines;
}

}  // namespace

ActivityTallies ScanLog(const ConfigRecord& config, std::int64_t* linesRead, ScanResume* resume) {
  return ScanLogNamed(file::PathFieldName(config.ActivityLogPath), linesRead, resume);
}

ActivityTallies ScanLogNamed(std::string_view logName, std::int64_t* linesRead, ScanResume* resume) {
  file::File log;
  CheckIo(file::OpenRead(log, logName), loc::kScanOpen);
  std::int64_t size = 0;
  // Standard input is read from where it stands, whatever it is; only a log
  // opened by its name is cut into pieces from its first byte. A file whose
  // size reads as 0 may still hold bytes (/proc/cpuinfo): it is read to its
  // end like a stream.
  const bool regularFile = !log.IsStandardInput() && file::IsRegularFile(log, size);
  const bool regular = regularFile && size > 0;
  const ScanSettings settings = Settings(size, regular       ? LogReading::kPieces
                                               : regularFile ? LogReading::kEmptyFile
                                                             : LogReading::kStream);
  auto scan = std::make_unique<ScanState>();
  std::int64_t keptLines = 0;
  if (!regular) {
    if (resume != nullptr) resume->made.reset();
    ScanStream(log, settings, *scan);
  } else if (resume != nullptr) {
    keptLines = ScanWithCheckpoint(log, size, settings, *scan, *resume);
  } else {
    ScanStretch(log, Stretch{size, 0, size}, settings, *scan);
  }
  CheckIo(file::Close(log), loc::kScanClose);
  if (linesRead != nullptr) *linesRead = keptLines + scan->linesShown;
  return scan->tallies;
}

}  // namespace analysis

void ScanActivityLog() { gTallies = analysis::ScanLog(gConfig); }

}  // namespace verla
