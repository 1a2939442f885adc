// The scan in all its forms - one thread or several, pieces and windows of
// many sizes, each pass over a window, a regular file or a pipe - gives
// tallies byte for byte equal to the plain rule-by-rule reading of the log.

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/progress.h"
#include "analysis/scanner.h"
#include "analysis/scanner_testing.h"
#include "analysis/window_flat_pass.h"
#include "analysis/window_scan.h"
#include "analysis/window_scan_testing.h"
#include "records/activity_tallies.h"
#include "records/config_record.h"
#include "support/activity_log_generator.h"
#include "support/line_rules_reference.h"
#include "support/pipe_input.h"
#include "support/test_support.h"
#include "tally_fields.h"

namespace verla::analysis {
namespace {

using testing::TallyDifferences;
using namespace std::string_view_literals;

struct EdgeFile {
  const char* what;
  std::string bytes;
};

std::string Times(int n, std::string_view line) {
  std::string s;
  for (int i = 0; i < n; ++i) s += line;
  return s;
}

// A line of `length` bytes whose last bytes are `text` (so the text ends at
// byte `length` of the line).
std::string LineEndingWith(std::size_t length, std::string_view text) {
  return std::string(length - text.size(), 'x') + std::string(text);
}

const std::vector<EdgeFile>& EdgeFiles() {
  static const std::vector<EdgeFile> files = [] {
    const std::string logOn = "Sun 03/06/94 14:22 [2] - Ada Quill logged on at 14400 bps";
    std::vector<EdgeFile> f = {
        {"empty file", ""},
        {"LF only", std::string(300, '\n')},
        {"LF only with texts", "EXCEEDED\n" + logOn + "\nTime Logged: 12\n"},
        {"mixed line ends", "EXCEEDED\r\nEXCEEDED\rEXCEEDED\n\rEXCEEDED\r\r\n\n\r\n" + logOn + "\r" + logOn +
                                "\r\n\r\rTime Logged: 5\n\r"},
        {"Ctrl-Z at byte 0", "\x1A" + logOn + "\r\n"},
        {"Ctrl-Z mid-line", logOn + "\r\nDROPPING\x1A CARRIER.\r\nEXCEEDED\r\n"},
        {"Ctrl-Z right after a CR", logOn + "\r\x1A\nEXCEEDED\r\n"},
        {"Ctrl-Z between CR and LF of a long run",
         Times(40, logOn + "\r\n") + logOn + "\r\x1A\n" + Times(40, logOn + "\r\n")},
        {"Ctrl-Z cuts a text",
         "Signed off NORM\x1A"
         "ALLY.\r\n"},
        {"lines of 254, 255, 256 bytes, text at the end",
         LineEndingWith(254, "EXCEEDED") + "\r\n" + LineEndingWith(255, "EXCEEDED") + "\r\n" +
             LineEndingWith(256, "EXCEEDED") + "\r\n" + LineEndingWith(256, "Auto logoff") + "x\r\n"},
        {"numbers and dates cut at 255", LineEndingWith(254, "Time Logged: 4") + "5\r\n] -" +
                                             LineEndingWith(252, "1/") + "5/94\r\n" +
                                             LineEndingWith(253, "message left *") + " 3\r\n"},
        {"a line of 300,000 bytes", "EXCEEDED" + std::string(300000, 'y') + "Auto logoff\r\nEXCEEDED\r\n"},
        {"dates of every length, one per line",
         "] - 03/06/94\r\n] - 1/5\r\n] - 04/07/95 x\r\n] - 9/\r\n] -/\r\n/] -\r\n] - 12/31/99\r\n"},
        {"no line end at the end", logOn + "\r\n" + logOn},
        {"NUL and high bytes", std::string("\0] -\0 2400\xFF\r\n\0\0\x80* File downloaded\r\n"sv)},
    };
    // A text ending at every length of line from 3 to 300 bytes: texts and
    // CR LFs across every place of a 64-byte block and of a window's chunks.
    std::string lengths;
    for (std::size_t length = 3; length <= 300; ++length)
      lengths +=
          LineEndingWith(length, length % 2 == 0 ? "Xmodem/1K"sv.substr(0, std::min<std::size_t>(length, 9))
                                                 : "DROPPING CARRIER."sv.substr(0, std::min<std::size_t>(length, 17))) +
          (length % 3 == 0 ? "\r" : "\r\n");
    f.push_back({"lines of every length, a text at the end", lengths});
    // The hours, the date's "/" and the minutes' mark at every place of a
    // line's first 32-byte blocks, and marks that stop at the line's end.
    std::string places;
    for (std::size_t k = 0; k <= 70; ++k) {
      const std::string pad(k, k % 2 == 0 ? 'x' : '7');
      places += pad + "12:" + std::string(k % 5, 'y') + "] - " + std::to_string(k % 13) + "/5/94 " +
                std::to_string(k % 30) + ":4" + (k % 3 == 0 ? "" : "2") + "\r\n";
      places += pad + (k % 4 == 0 ? ":" : "") + "9:] -24:3:" + std::string(k % 3, '/') + "\r\n";
      places += pad + "Time Logged: " + std::to_string(k) + " minutes\r\n";
      places += pad + "Logged: " + std::to_string(k % 7) + " Time Logged:" + (k % 2 == 0 ? "\r\n" : " 3\r\n");
      places += std::string(k, 'L') + "Logged" + (k % 2 == 0 ? "" : ":") + " Time Logged: 7\r\n";
    }
    places += LineEndingWith(255, "Time Logged:") + " 9\r\n" + LineEndingWith(250, "] - 1/2/94 ") + "23:59\r\n";
    // Log-on lines without a "/" of their own, one close behind them, the
    // last log-on lines of the file.
    places += "] - 5/6/94\r\n] - 12\r\n1/2/94 10:\r\n" + LineEndingWith(255, "] - 1") + "/2/94 11:30\r\n";
    f.push_back({"hours, dates and minutes at every place", places});
    // Every Ctrl-Z position around a piece boundary of 64 and 4096 bytes,
    // and a CR LF split there.
    const std::string lines = Times(100, "14:31 * File SPIN.ZIP downloaded with Zmodem\r\n");
    for (std::size_t edge : {std::size_t{64}, std::size_t{4096}}) {
      for (std::size_t at : {edge - 1, edge, edge + 1}) {
        std::string z = lines;
        z[at] = '\x1A';
        f.push_back({"Ctrl-Z around a piece boundary", z});
      }
      std::string split = std::string(edge - 1 - 20, 'x') + "Auto logoff 12345678\r\nEXCEEDED\r\n" + lines;
      f.push_back({"CR LF split at a piece boundary", split});
    }
    // Long lines whose text begins at bytes 225 to 264 of the line, close
    // before or behind the edge of a chunk of the flat pass (counted from
    // the file's first byte), so that some end by the 255th byte and some
    // run past it, and the line's first bytes lie in the chunk before.
    std::string edges;
    for (std::size_t k = 0; k < 24; ++k) {
      const std::size_t before = 224 + (k * 7) % 41;
      const std::string_view text = k % 3 == 0 ? "Signed off NORMALLY."sv : "EXCEEDED"sv;
      std::size_t edge = (edges.size() / kFlatChunkBytes + 1) * kFlatChunkBytes;
      const std::size_t textAt = edge + (k % 9) * 8 - 32;
      if (textAt < edges.size() + 3 + before) edge += kFlatChunkBytes;
      const std::size_t lineAt = edge + (k % 9) * 8 - 32 - before;
      edges += std::string(lineAt - edges.size() - 2, 'p') + "\r\n" + std::string(before, 'x') + std::string(text) +
               (k % 2 == 0 ? "\r\n" : "\r");
    }
    f.push_back({"long lines, their texts about a chunk's edge", edges});
    return f;
  }();
  return files;
}

struct Setting {
  std::size_t window;
  std::size_t piece;
};
constexpr Setting kSettings[] = {
    {1, 1},      {3, 7},       {13, 64},         {64, 300},
    {256, 4096}, {4096, 4096}, {65536, 1 << 20}, {kDefaultWindowBytes, kLargestPieceBytes}};
constexpr int kThreadCounts[] = {1, 2, 3, 15};

// Every pass this processor can run (the portable one on every one).
std::vector<VectorPass> Passes() {
  std::vector<VectorPass> passes;
  for (VectorPass pass : kEveryVectorPass)
    if (ProcessorHas(pass)) passes.push_back(pass);
  return passes;
}

// The pieces are cut the same way whatever the pass: every thread count on
// the pass the program takes here, one and three on the others.
bool ThreadsTriedWith(VectorPass pass, int threads) {
  ForceVectorPass(std::nullopt);
  const bool programsOwn = pass == VectorPassInUse();
  ForceVectorPass(pass);
  return programsOwn || threads == 1 || threads == 3;
}

class ScanEqualityTest : public testing::RunFixture {
 protected:
  void ResetScan() {
    std::memset(static_cast<void*>(&gTallies), 0, sizeof gTallies);
    linesRead = 0;
    ResetSpinner();
  }

  std::int64_t linesRead = 0;

  // The scan's result against the reference's: tallies byte for byte, the
  // period flag, the spinner as one tick per line leaves it, and the number
  // of lines an unattended run reports.
  std::string Differences(std::string_view bytes) {
    bool taken = false;
    std::uint64_t lines = 0;
    const ActivityTallies want = ReferenceScan(bytes, taken, &lines);
    std::string out = TallyDifferences(want, gTallies);
    if (out.empty() && std::memcmp(&want, &gTallies, sizeof want) != 0) out = "bytes behind a text differ\n";
    if (taken != (gTallies.PeriodStart.Length() != 0)) out += "period flag differs\n";
    if (gSpinner.SpinnerCalls != static_cast<int>(lines % 26) ||
        gSpinner.SpinnerFrame != static_cast<int>(lines / 26 % 15))
      out += "spinner at " + std::to_string(gSpinner.SpinnerCalls) + "/" + std::to_string(gSpinner.SpinnerFrame) +
             " after " + std::to_string(lines) + " lines\n";
    if (linesRead != static_cast<std::int64_t>(lines))
      out += std::to_string(linesRead) + " lines told, " + std::to_string(lines) + " read\n";
    return out;
  }

  void ScanRegular(std::string_view bytes) {
    WriteFile("ACTIVITY.001", bytes);
    gConfig.ActivityLogPath.Assign("ACTIVITY.001");
    ResetScan();
    gTallies = ScanLog(gConfig, &linesRead);
  }

  void ScanPipe(std::string_view bytes) {
    int code = 0;
    {
      const testing::StdinFromPipe input(bytes);
      gConfig.ActivityLogPath.Assign("");
      ResetScan();
      code = VERLA_STOP_CODE(gTallies = ScanLog(gConfig, &linesRead));
    }
    EXPECT_EQ(code, -1);
  }
};

TEST_F(ScanEqualityTest, EdgeFilesInEveryForm) {
  for (VectorPass pass : Passes()) {
    ForceVectorPass(pass);
    for (const EdgeFile& f : EdgeFiles()) {
      for (const Setting& s : kSettings) {
        // A byte at a time is slow on the long files, and shown on the rest.
        if (f.bytes.size() > 65536 && s.window < 256) continue;
        if (f.bytes.size() > 5000 && s.piece < 64) continue;
        for (int threads : kThreadCounts) {
          if (!ThreadsTriedWith(pass, threads)) continue;
          SetScanSettings(ScanSettings{s.window, s.piece, threads, nullptr});
          ScanRegular(f.bytes);
          const std::string d = Differences(f.bytes);
          if (!d.empty()) {
            ADD_FAILURE() << f.what << ", " << NameOf(pass) << ", window " << s.window << ", piece " << s.piece << ", "
                          << threads << " threads:\n"
                          << d;
            return;
          }
        }
        ScanPipe(f.bytes);
        EXPECT_EQ(Differences(f.bytes), "") << f.what << " through a pipe, window " << s.window;
      }
    }
  }
  // The edge files count what they are meant to show.
  bool taken = false;
  const ActivityTallies lengths = ReferenceScan(EdgeFiles()[9].bytes, taken);
  EXPECT_EQ(lengths.TimeExceeded, 2);  // the texts that end at bytes 254 and 255
  EXPECT_EQ(lengths.NoActivity, 0);
  EXPECT_EQ(ReferenceScan(EdgeFiles()[11].bytes, taken).TimeExceeded, 2);
  for (const EdgeFile& f : EdgeFiles())
    if (std::string_view(f.what) == "hours, dates and minutes at every place") {
      const ActivityTallies places = ReferenceScan(f.bytes, taken);
      EXPECT_GT(places.CallsByHour[12], 0);
      EXPECT_GT(places.CallsByHour[23], 0);  // "23:" at bytes 251 to 253 of a long line
      EXPECT_GT(places.MinutesOnline, 0);
      EXPECT_EQ(places.PeriodEnd.View(), " 5/6/94");
    }
  const ActivityTallies edges = ReferenceScan(EdgeFiles().back().bytes, taken);
  EXPECT_GT(edges.TimeExceeded, 0);   // texts that end by the 255th byte
  EXPECT_LT(edges.TimeExceeded, 16);  // and texts that run past it
  EXPECT_GT(edges.NormalLogoffs, 0);
  EXPECT_LT(edges.NormalLogoffs, 8);
}

TEST_F(ScanEqualityTest, GeneratedLogsInEveryForm) {
  std::vector<std::string> logs;
  for (std::uint64_t seed : {3, 4}) logs.push_back(testing::GenerateActivityLog({seed, 300 * 1024, true}));
  logs.push_back(testing::GenerateActivityLog({5, 300 * 1024, false}));
  for (VectorPass pass : Passes()) {
    ForceVectorPass(pass);
    for (const std::string& log : logs) {
      for (const Setting& s : kSettings) {
        if (s.window < 64 || s.piece < 300) continue;
        for (int threads : kThreadCounts) {
          if (!ThreadsTriedWith(pass, threads)) continue;
          SetScanSettings(ScanSettings{s.window, s.piece, threads, nullptr});
          ScanRegular(log);
          EXPECT_EQ(Differences(log), "")
              << NameOf(pass) << ", window " << s.window << ", piece " << s.piece << ", " << threads << " threads";
        }
      }
      SetScanSettings(ScanSettings{4096, 0, 0, nullptr});
      ScanPipe(log);
      EXPECT_EQ(Differences(log), "") << "through a pipe";
      EXPECT_GT(gTallies.NormalLogoffs, 10);
    }
  }
}

}  // namespace
}  // namespace verla::analysis
