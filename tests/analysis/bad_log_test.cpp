// Logs that are not what the board writes: binary garbage of every byte
// value, a directory in place of the file, and a log far larger than memory
// would hold if it were read whole.
#include <fcntl.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "analysis/line_rules.h"
#include "analysis/progress.h"
#include "analysis/scanner.h"
#include "analysis/scanner_testing.h"
#include "analysis/window_scan.h"
#include "file/dos_error.h"
#include "file/file_ops.h"
#include "records/activity_tallies.h"
#include "records/config_record.h"
#include "run/call_sites.h"
#include "support/activity_log_generator.h"
#include "support/line_rules_reference.h"
#include "support/pipe_input.h"
#include "support/test_support.h"
#include "tally_fields.h"

// ---- Heap accounting for this test program ----
// Every operator new of the program goes through these, so a test can see
// the most memory held at once while the scan runs.
namespace {
std::atomic<std::int64_t> gLiveBytes{0};
std::atomic<std::int64_t> gPeakBytes{0};
constexpr std::size_t kHeader = alignof(std::max_align_t);

void* Allocate(std::size_t n) {
  void* block = std::malloc(n + kHeader);
  if (block == nullptr) throw std::bad_alloc();
  *static_cast<std::size_t*>(block) = n;
  const std::int64_t live = gLiveBytes += static_cast<std::int64_t>(n);
  std::int64_t peak = gPeakBytes.load();
  while (live > peak && !gPeakBytes.compare_exchange_weak(peak, live)) {
  }
  return static_cast<char*>(block) + kHeader;
}

void Release(void* p) noexcept {
  if (p == nullptr) return;
  char* block = static_cast<char*>(p) - kHeader;
  gLiveBytes -= static_cast<std::int64_t>(*reinterpret_cast<std::size_t*>(block));
  std::free(block);
}
}  // namespace

void* operator new(std::size_t n) { return Allocate(n); }
void* operator new[](std::size_t n) { return Allocate(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  try {
    return Allocate(n);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept { return operator new(n, t); }
void operator delete(void* p) noexcept { Release(p); }
void operator delete[](void* p) noexcept { Release(p); }
void operator delete(void* p, std::size_t) noexcept { Release(p); }
void operator delete[](void* p, std::size_t) noexcept { Release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Release(p); }

namespace verla::analysis {
namespace {

using testing::TallyDifferences;

// The lines of a log as the board's reader cuts them, written out the plain
// way: a line ends at CR, CR LF counts once, Ctrl-Z ends the file, the first
// 255 bytes of a line are kept.
std::vector<std::string> LinesOf(std::string_view bytes) {
  std::vector<std::string> lines;
  std::size_t pos = 0;
  while (pos < bytes.size() && bytes[pos] != '\x1A') {
    std::size_t end = pos;
    while (end < bytes.size() && bytes[end] != '\r' && bytes[end] != '\x1A') ++end;
    lines.emplace_back(bytes.substr(pos, std::min<std::size_t>(end - pos, kLogLineCapacity)));
    pos = end;
    if (pos < bytes.size() && bytes[pos] == '\r') {
      ++pos;
      if (pos < bytes.size() && bytes[pos] == '\n') ++pos;
    }
  }
  return lines;
}

ActivityTallies ReferenceOf(const std::vector<std::string>& lines) {
  ActivityTallies t;
  std::memset(static_cast<void*>(&t), 0, sizeof t);
  bool taken = false;
  for (const std::string& line : lines) ApplyLineRulesReference(line, t, taken);
  return t;
}

int CountersRaised(const ActivityTallies& t) {
  int raised = 0;
  for (const auto& field : testing::CounterFields()) raised += t.*field.second != 0;
  return raised;
}

// Deterministic garbage.
struct Garbage {
  std::uint64_t state;
  std::uint64_t Next() {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  }
  // Any byte but Ctrl-Z, so the whole log is read.
  char Byte() {
    char b;
    do b = static_cast<char>(Next() & 0xFF);
    while (b == '\x1A');
    return b;
  }
  // One of the texts the rules look for, or a near miss of one.
  std::string_view RuleText() {
    static constexpr std::string_view kTexts[] = {"] -",
                                                  "* File",
                                                  "UPLOADED",
                                                  "downloaded",
                                                  "locally",
                                                  "Zmodem",
                                                  "Ymodem/G",
                                                  "Xmodem/CRC",
                                                  "Xmodem/1K",
                                                  "Xmodem",
                                                  "14400",
                                                  "2400",
                                                  "Sun",
                                                  "Sat",
                                                  "12:",
                                                  "/",
                                                  "message left",
                                                  "* DOOR #: ",
                                                  "Time Logged: ",
                                                  "DROPPING CARRIER.",
                                                  "Signed off NORMALLY.",
                                                  "EXCEEDED",
                                                  "* New user",
                                                  "* Paged",
                                                  "Newsletter",
                                                  "* Over download",
                                                  "Birthdate error",
                                                  "BADNAMES.LST",
                                                  "*",
                                                  "#",
                                                  "-9",
                                                  "77",
                                                  "Xmod",
                                                  "] ",
                                                  "* DOOR #"};
    return kTexts[Next() % std::size(kTexts)];
  }
};

constexpr std::size_t kBufferSize = kDefaultWindowBytes;  // the scan's read window

std::string EveryByteInTurn(std::size_t size) {
  std::string s;
  while (s.size() < size)
    for (int b = 0; b < 256; ++b)
      if (b != 0x1A) s += static_cast<char>(b);
  return s;
}

std::string Uniform(std::size_t size, std::uint64_t seed) {
  Garbage g{seed};
  std::string s;
  while (s.size() < size) s += g.Byte();
  return s;
}

// Mostly NUL, CR and LF bytes, with lone CRs, lone LFs, CR CR LF and LF CR.
std::string LineEnds(std::size_t size, std::uint64_t seed) {
  Garbage g{seed};
  static constexpr char kBytes[] = {'\0', '\0', '\0', '\r', '\n', '\r', '\n', 'x', '\xFF'};
  std::string s;
  while (s.size() < size) s += kBytes[g.Next() % sizeof kBytes];
  return s;
}

// Garbage with the rules' texts strewn in, so the counters move.
std::string TextsInGarbage(std::size_t size, std::uint64_t seed) {
  Garbage g{seed};
  std::string s;
  while (s.size() < size) {
    const std::uint64_t pick = g.Next() % 8;
    if (pick < 3)
      s += g.RuleText();
    else if (pick == 3)
      s += '\r';
    else if (pick == 4)
      s += g.Byte();
    else if (pick == 5)
      s += static_cast<char>('0' + g.Next() % 10);
    else
      s += ' ';
  }
  return s;
}

// Line ends that fall on the read buffer's edges: a CR as the buffer's last
// byte with its LF as the next buffer's first, and lines far longer than the
// buffer.
std::string BufferEdges() {
  std::string s(kBufferSize - 1, 'x');
  s += "\r\nDROPPING CARRIER.\r\n";
  s += std::string(3 * kBufferSize, '\0') + "EXCEEDED";  // one line of 196 KB, its rule text past 255
  s += '\r';
  s.resize(5 * kBufferSize - 1, 'y');
  s += "\r\nEXCEEDED\r";  // CR LF across the edge of the fifth buffer
  return s;
}

class BadLogTest : public testing::RunFixture {
 protected:
};

TEST_F(BadLogTest, BinaryGarbageScansAsTheReferenceReadsIt) {
  const struct {
    const char* what;
    std::string bytes;
    bool countsSomething;
  } cases[] = {
      {"every byte value in turn", EveryByteInTurn(3 * kBufferSize + 17), false},
      {"uniform random bytes", Uniform(5 * kBufferSize + 3, 11), false},
      {"NULs, lone CRs and LFs", LineEnds(3 * kBufferSize, 12), false},
      {"rule texts among garbage", TextsInGarbage(8 * kBufferSize, 13), true},
      {"line ends on the read buffer's edges", BufferEdges(), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::memset(static_cast<void*>(&gTallies), 0, sizeof gTallies);
    ResetSpinner();
    file::ClearFaults();
    WriteFile("ACTIVITY.001", c.bytes);
    gConfig.ActivityLogPath.Assign("ACTIVITY.001");
    ASSERT_EQ(VERLA_STOP_CODE(ScanActivityLog()), -1);

    const std::vector<std::string> lines = LinesOf(c.bytes);
    const ActivityTallies reference = ReferenceOf(lines);
    EXPECT_EQ(TallyDifferences(reference, gTallies), "");
    // The spinner turned once per line.
    EXPECT_EQ(gSpinner.SpinnerCalls, static_cast<int>(lines.size() % 26));
    EXPECT_EQ(gSpinner.SpinnerFrame, static_cast<int>(lines.size() / 26 % 15));
    EXPECT_GT(lines.size(), 1u);
    if (c.countsSomething) {
      EXPECT_GE(CountersRaised(reference), 2);
    }
  }
  // The edges case only shows something if its lines count.
  const ActivityTallies edges = ReferenceOf(LinesOf(BufferEdges()));
  EXPECT_EQ(edges.DroppedCarrier, 1);
  EXPECT_EQ(edges.TimeExceeded, 1);
}

TEST_F(BadLogTest, ALogThatIsADirectoryIsAccessDenied) {
  std::filesystem::create_directories(scratch / "WC30" / "ACTIVITY.001");
  gConfig.ActivityLogPath.Assign("WC30\\ACTIVITY.001");
  EXPECT_EQ(VERLA_STOP_CODE(ScanActivityLog()), file::kAccessDenied);
  EXPECT_EQ(std::string(console::RowText(console::TheScreen(), 1, 1, 31)),
            RuntimeErrorLine(file::kAccessDenied, loc::kScanOpen));
  EXPECT_EQ(gTallies.TimeExceeded, 0);
}

// The log streams through a fixed buffer: scanning 48 MB from a pipe holds no
// more memory at its peak than scanning 1 MB does, and that is a small part
// of even the small log.
TEST_F(BadLogTest, MemoryDoesNotGrowWithTheLog) {
  const std::string chunk = testing::GenerateActivityLog({7, 256 * 1024, true});
  auto peakWhileScanning = [&](std::size_t logBytes) {
    std::memset(static_cast<void*>(&gTallies), 0, sizeof gTallies);
    std::int64_t peak = 0;
    int code = 0;
    {
      const testing::StdinFromPipe input(chunk, (logBytes + chunk.size() - 1) / chunk.size());
      gConfig.ActivityLogPath.Assign("");  // standard input
      const std::int64_t before = gLiveBytes.load();
      gPeakBytes = before;
      code = VERLA_STOP_CODE(ScanActivityLog());
      peak = gPeakBytes.load() - before;
    }
    EXPECT_EQ(code, -1);
    EXPECT_GT(gTallies.NormalLogoffs, 0);
    return peak;
  };
  const std::int64_t small = peakWhileScanning(1 << 20);
  const std::int64_t large = peakWhileScanning(48 << 20);
  EXPECT_LE(large, small + 4096) << "small log " << small << " bytes at the peak, large log " << large;
  EXPECT_LT(small, 256 * 1024);
}

// A regular file is counted in pieces on several threads: what the pieces
// hold at once is bounded by the threads, not by the log. Scanning 48 MB
// holds no more at its peak than scanning 12 MB, on one thread and on four.
TEST_F(BadLogTest, MemoryDoesNotGrowWithALogCountedInPieces) {
  const std::string chunk = testing::GenerateActivityLog({8, 1 << 20, true});
  auto writeLog = [&](std::size_t logBytes) {
    std::FILE* out = std::fopen("ACTIVITY.001", "wb");
    ASSERT_NE(out, nullptr);
    for (std::size_t sent = 0; sent < logBytes; sent += chunk.size()) std::fwrite(chunk.data(), 1, chunk.size(), out);
    std::fclose(out);
  };
  auto peakWhileScanning = [&](int threads) {
    std::memset(static_cast<void*>(&gTallies), 0, sizeof gTallies);
    SetScanSettings(ScanSettings{0, 1 << 20, threads, nullptr});
    gConfig.ActivityLogPath.Assign("ACTIVITY.001");
    const std::int64_t before = gLiveBytes.load();
    gPeakBytes = before;
    EXPECT_EQ(VERLA_STOP_CODE(ScanActivityLog()), -1);
    EXPECT_GT(gTallies.NormalLogoffs, 0);
    return gPeakBytes.load() - before;
  };
  writeLog(12 << 20);
  const std::int64_t small1 = peakWhileScanning(1), small4 = peakWhileScanning(4);
  writeLog(48 << 20);
  const std::int64_t large1 = peakWhileScanning(1), large4 = peakWhileScanning(4);
  SetScanSettings(std::nullopt);
  EXPECT_LE(large1, small1 + 4096) << "one thread: " << small1 << " bytes at the peak on 12 MB, " << large1
                                   << " on 48 MB";
  EXPECT_LE(large4, small4 + 4096) << "four threads: " << small4 << " bytes at the peak on 12 MB, " << large4
                                   << " on 48 MB";
  EXPECT_LT(large4, 1 << 20);
}

}  // namespace
}  // namespace verla::analysis
