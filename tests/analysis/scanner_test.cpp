#include "analysis/scanner.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/line_rules.h"
#include "analysis/progress.h"
#include "analysis/scanner_testing.h"
#include "analysis/window_scan_testing.h"
#include "console/console.h"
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

namespace verla::analysis {
namespace {

using testing::TallyDifferences;

ActivityTallies Zero() {
  ActivityTallies t;
  std::memset(static_cast<void*>(&t), 0, sizeof t);
  return t;
}

ActivityTallies ReferenceOf(const std::vector<std::string>& lines) {
  ActivityTallies t = Zero();
  bool taken = false;
  for (const std::string& line : lines) ApplyLineRulesReference(line, t, taken);
  return t;
}

// The counters a log line can raise that are still 0 (the four no line
// names and the five derived figures aside), with the day, hour and door
// entries a realistic log fills.
std::string CountersLeftAtZero(const ActivityTallies& t) {
  const std::string notRaisedByLines[] = {"RatioWarnings",      "CountRejections",      "KByteRejections",
                                          "ProtoKermit",        "BirthdatePhoneErrors", "TotalCalls",
                                          "AvgLinesPerMessage", "AvgMinutesPerCall",    "HoursOfUse"};
  std::string out;
  for (const auto& [name, field] : testing::CounterFields()) {
    if (std::find(std::begin(notRaisedByLines), std::end(notRaisedByLines), name) != std::end(notRaisedByLines))
      continue;
    if (t.*field == 0) out += std::string(name) + " ";
  }
  for (int d = 0; d < 7; ++d)
    if (t.CallsByDay[d] == 0) out += "CallsByDay[" + std::to_string(d) + "] ";
  for (int h = 0; h < 24; ++h)
    if (t.CallsByHour[h] == 0) out += "CallsByHour[" + std::to_string(h) + "] ";
  for (int d = 1; d <= 5; ++d)
    if (t.DoorUse(d) == 0) out += "DoorUse(" + std::to_string(d) + ") ";
  return out;
}

class ScanTest : public testing::RunFixture {
 protected:
  void ScanFile(std::string_view bytes, std::string_view name = "ACTIVITY.001") {
    WriteFile(std::string(name), bytes);
    gConfig.ActivityLogPath.Assign(name);
    ScanActivityLog();
  }

  bool ScreenHolds(const std::string& text) {
    for (int row = 1; row <= console::kRows; ++row)
      if (std::string(console::RowText(console::TheScreen(), row)).find(text) != std::string::npos) return true;
    return false;
  }
};

TEST_F(ScanTest, NineLineLogThroughTheFile) {
  const std::vector<std::string> lines = verla::testing::NineLineSampleLog();
  std::string bytes;
  for (const std::string& l : lines) bytes += l + "\r\n";
  ScanFile(bytes);
  EXPECT_EQ(TallyDifferences(ReferenceOf(lines), gTallies), "");
  EXPECT_EQ(gTallies.PeriodStart.Str(), "03/06/94");
  EXPECT_EQ(gTallies.PeriodEnd.Str(), "03/06/94");
  EXPECT_EQ(gTallies.MinutesOnline, 37);
  EXPECT_EQ(gTallies.DoorUse(4), 1);
  EXPECT_EQ(gSpinner.SpinnerCalls, 9);  // one tick per line, no draw yet
}

struct ReadCase {
  const char* what;
  std::string bytes;
  std::vector<std::string> lines;  // as the rules must see them
};

TEST_F(ScanTest, LinesAsTheReaderCutsThem) {
  const std::string longLine = std::string(250, 'x') + "EXCEEDED" + std::string(42, 'y');
  const ReadCase cases[] = {
      {"long line: first 255 bytes only, next line from behind its CR",
       longLine + "\r\nDROPPING CARRIER.\r\n",
       {longLine.substr(0, 255), "DROPPING CARRIER."}},
      {"lone LF is an ordinary character",
       "Signed off NORMALLY.\nDROPPING CARRIER.\r\n",
       {"Signed off NORMALLY.\nDROPPING CARRIER."}},
      {"CR CR LF ends a line and an empty one", "EXCEEDED\r\r\nEXCEEDED\r\n", {"EXCEEDED", "", "EXCEEDED"}},
      {"CR alone ends a line", "EXCEEDED\rEXCEEDED", {"EXCEEDED", "EXCEEDED"}},
      {"Ctrl-Z in a line ends the file", "EXCEEDED\r\nDROP\x1aPING CARRIER.\r\nEXCEEDED\r\n", {"EXCEEDED", "DROP"}},
      {"Ctrl-Z at a line's start ends the file",
       "EXCEEDED\r\n\x1a"
       "EXCEEDED\r\n",
       {"EXCEEDED"}},
      {"last line without CR still counts", "EXCEEDED\r\nSigned off NORMALLY.", {"EXCEEDED", "Signed off NORMALLY."}},
      {"NUL bytes are ordinary characters",
       std::string("\0] -\0 2400\r\n\0\0\r\n", 16),
       {std::string("\0] -\0 2400", 10), std::string("\0\0", 2)}},
      {"empty log", "", {}},
  };
  for (const ReadCase& c : cases) {
    std::memset(static_cast<void*>(&gTallies), 0, sizeof gTallies);
    ResetSpinner();
    ScanFile(c.bytes);
    EXPECT_EQ(TallyDifferences(ReferenceOf(c.lines), gTallies), "") << c.what;
    EXPECT_EQ(gSpinner.SpinnerCalls, static_cast<int>(c.lines.size())) << c.what;
  }
  // The cases above only show something if the lines they compare count.
  EXPECT_EQ(ReferenceOf({std::string(247, 'x') + "EXCEEDED"}).TimeExceeded, 1);
}

TEST_F(ScanTest, EmptyLogLeavesEverythingZero) {
  ScanFile("");
  EXPECT_EQ(TallyDifferences(Zero(), gTallies), "");
  EXPECT_EQ(gTallies.PeriodStart.Length(), 0);  // no dated log-on line
  EXPECT_EQ(gSpinner.SpinnerCalls, 0);
}

// A file whose size reads as 0 but that holds bytes (a process's
// environment under /proc, /proc/cpuinfo) is read to its end like a stream,
// through as many reads as it takes: it counts as the same bytes in an
// ordinary file do.
TEST_F(ScanTest, AFileWhoseSizeReadsZeroIsReadToItsEnd) {
  std::string logOns;  // about 90 KB: more than one read of such a file
  for (int i = 0; i < 1500; ++i) logOns += "Sun 03/06/94 14:22 [1] - Ada Birch logged on at 14400 bps\r";
  const std::vector<std::string> environment = {
      "A=Sun 03/06/94 14:22 [1] - Ada Birch logged on at 14400 bps\r",
      "B=Sun 03/06/94 14:40 [1] - Ada Birch logged off\r",
      "C=EXCEEDED\r",
      "D=" + logOns,
  };
  std::vector<char*> envp;
  for (const std::string& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  if (child == 0) {
    close(ready[0]);
    fcntl(ready[1], F_SETFD, FD_CLOEXEC);  // closed once sleep runs
    char* argv[] = {const_cast<char*>("sleep"), const_cast<char*>("60"), nullptr};
    execve("/bin/sleep", argv, envp.data());
    _exit(127);
  }
  close(ready[1]);
  char byte = 0;
  ASSERT_EQ(read(ready[0], &byte, 1), 0);  // the exec has happened
  close(ready[0]);
  const std::string path = "/proc/" + std::to_string(child) + "/environ";
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 0);
  ASSERT_FALSE(bytes.empty());

  gConfig.ActivityLogPath.Assign(path);
  std::int64_t lines = 0;
  const ActivityTallies fromProc = ScanLog(gConfig, &lines);
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  WriteFile("COPY.LOG", bytes);
  gConfig.ActivityLogPath.Assign("COPY.LOG");
  std::int64_t copyLines = 0;
  const ActivityTallies fromCopy = ScanLog(gConfig, &copyLines);
  EXPECT_EQ(TallyDifferences(fromCopy, fromProc), "");
  EXPECT_EQ(lines, copyLines);
  EXPECT_EQ(lines, 1504);  // 1503 ended by CR, and the NUL after the last
  EXPECT_EQ(fromProc.Calls14400, 1501);
  EXPECT_EQ(fromProc.TimeExceeded, 1);
}

TEST_F(ScanTest, PathFieldEndsAtItsFirstNul) {
  WriteFile("ACTIVITY.001", "EXCEEDED\r\n");
  gConfig.ActivityLogPath.Assign(std::string_view("ACTIVITY.001\0\0junk", 18));
  ScanActivityLog();
  EXPECT_EQ(gTallies.TimeExceeded, 1);
}

// Standard input is read from where it stands to its end, also when it is a
// regular file that could be cut into pieces: the lines before that place
// belong to whoever read them.
TEST_F(ScanTest, EmptyPathReadsStandardInputFromWhereItStands) {
  const std::string log = "EXCEEDED\r\nDROPPING CARRIER.\r\nEXCEEDED\r\nAuto logoff";
  struct Case {
    off_t from;
    int exceeded, dropped, noActivity;
  };
  const Case cases[] = {{0, 2, 1, 1}, {10, 1, 1, 1}, {29, 1, 0, 1}};
  WriteFile("piped.log", log);
  for (const Case& c : cases) {
    for (int threads : {1, 3}) {
      SCOPED_TRACE(::testing::Message() << "from byte " << c.from << ", " << threads << " threads");
      std::memset(static_cast<void*>(&gTallies), 0, sizeof gTallies);
      SetScanSettings(ScanSettings{16, 8, threads, nullptr});
      const int saved = dup(STDIN_FILENO);
      const int fd = open((scratch / "piped.log").c_str(), O_RDONLY);
      ASSERT_GE(fd, 0);
      ASSERT_EQ(lseek(fd, c.from, SEEK_SET), c.from);
      dup2(fd, STDIN_FILENO);
      close(fd);
      const int code = VERLA_STOP_CODE(ScanActivityLog());
      dup2(saved, STDIN_FILENO);
      close(saved);
      EXPECT_EQ(code, -1);
      EXPECT_EQ(gTallies.TimeExceeded, c.exceeded);
      EXPECT_EQ(gTallies.DroppedCarrier, c.dropped);
      EXPECT_EQ(gTallies.NoActivity, c.noActivity);
    }
  }
  SetScanSettings(std::nullopt);
}

// Where the system starts no thread (a limit on processes), a log of many
// pieces is counted all the same, on the run's own thread.
TEST_F(ScanTest, WithNoThreadToBeHadTheRunsOwnCounts) {
  const std::string log = testing::GenerateActivityLog({4, 96 * 1024, true});
  WriteFile("ACTIVITY.001", log);
  std::filesystem::permissions(scratch, static_cast<std::filesystem::perms>(0755));  // for the ordinary user
  bool taken = false;
  const ActivityTallies want = ReferenceScan(log, taken);
  const int code = testing::RunInChild({.ordinaryUser = true, .noNewThreads = true}, [&] {
    SetScanSettings(ScanSettings{4096, 8192, 4, nullptr});  // twelve pieces for four threads
    gConfig.ActivityLogPath.Assign("ACTIVITY.001");
    std::memset(static_cast<void*>(&gTallies), 0, sizeof gTallies);
    const int stop = VERLA_STOP_CODE(ScanActivityLog());
    return stop == -1 && TallyDifferences(want, gTallies).empty() ? 0 : 202;
  });
  EXPECT_EQ(code, 0);
}

// The rules as the scan runs them give the reference's counts, line by
// line, on logs with the edge cases mixed in; the scan stage gives the same
// totals.
TEST_F(ScanTest, RulesEqualReferenceOnGeneratedLogs) {
  for (std::uint64_t seed = 1; seed <= 6; ++seed) {
    const std::string log = testing::GenerateActivityLog({seed, 256 * 1024, true});
    ActivityTallies fast = Zero(), reference = Zero();
    bool fastTaken = false, referenceTaken = false;
    std::size_t pos = 0;
    int lineNo = 0;
    while (pos < log.size() && log[pos] != '\x1A') {
      std::size_t end = pos;
      while (end < log.size() && log[end] != '\r' && log[end] != '\x1A') ++end;
      const std::string_view line = std::string_view(log).substr(pos, std::min<std::size_t>(end - pos, 400));
      ++lineNo;
      ApplyLineRules(line, fast, fastTaken);  // the rules cut at 255 themselves
      ApplyLineRulesReference(line, reference, referenceTaken);
      if (std::memcmp(&fast, &reference, sizeof fast) != 0 || fastTaken != referenceTaken) {
        ADD_FAILURE() << "seed " << seed << " line " << lineNo << ": " << ::testing::PrintToString(line) << "\n"
                      << TallyDifferences(reference, fast);
        return;
      }
      pos = end;
      if (pos < log.size() && log[pos] == '\r') ++pos;
      if (pos < log.size() && log[pos] == '\n' && log[pos - 1] == '\r') ++pos;
    }
    EXPECT_EQ(CountersLeftAtZero(reference), "") << "seed " << seed;

    std::memset(static_cast<void*>(&gTallies), 0, sizeof gTallies);
    WriteFile("GEN.LOG", log);
    gConfig.ActivityLogPath.Assign("GEN.LOG");
    ScanActivityLog();
    EXPECT_EQ(TallyDifferences(reference, gTallies), "") << "seed " << seed;
  }
}

TEST_F(ScanTest, DemoLogHoldsEveryLineKind) {
  std::ifstream in(std::string(VERLA_SOURCE_DIR) + "/demo/WC30/ACTIVITY.001", std::ios::binary);
  ASSERT_TRUE(in) << "demo log missing";
  std::ostringstream bytes;
  bytes << in.rdbuf();
  ScanFile(bytes.str());
  EXPECT_EQ(CountersLeftAtZero(gTallies), "");
  EXPECT_EQ(gTallies.PeriodStart.Length(), 8u);
  EXPECT_EQ(gTallies.PeriodEnd.Length(), 8u);
}

struct FailureCase {
  const char* what;
  const char* path;
  file::Fault fault;  // nth 0: none
  int threads;
  int exitCode;
  Location where;
  int blockReads;  // the block reads made before the run stopped; -1: not looked at
};

// Each failing operation stops the run with its error number and the
// location of its call. A failing block read is the last read made: the
// scan reads no further. The log is 100 lines read 64 bytes at a time, in
// pieces of 256 bytes when it is cut into pieces.
TEST_F(ScanTest, FailedOperationEndsTheRun) {
  const FailureCase cases[] = {
      {"missing log", "NOTHERE.LOG", {file::Op::Open, 0, 0}, 1, file::kFileNotFound, loc::kScanOpen, 0},
      {"missing directory", "NODIR\\ACTIVITY.001", {file::Op::Open, 0, 0}, 1, file::kPathNotFound, loc::kScanOpen, 0},
      {"open refused",
       "ACTIVITY.001",
       {file::Op::Open, 1, file::kAccessDenied},
       1,
       file::kAccessDenied,
       loc::kScanOpen,
       0},
      {"first block read fails",
       "ACTIVITY.001",
       {file::Op::ReadBlock, 1, file::kDiskReadError},
       1,
       file::kDiskReadError,
       loc::kScanRead,
       1},
      {"fifth block read fails",
       "ACTIVITY.001",
       {file::Op::ReadBlock, 5, file::kDiskReadError},
       1,
       file::kDiskReadError,
       loc::kScanRead,
       5},
      {"fifth block read fails, three threads",
       "ACTIVITY.001",
       {file::Op::ReadBlock, 5, file::kInvalidHandle},
       3,
       file::kInvalidHandle,
       loc::kScanRead,
       -1},
      {"close fails",
       "ACTIVITY.001",
       {file::Op::Close, 1, file::kInvalidHandle},
       1,
       file::kInvalidHandle,
       loc::kScanClose,
       -1},
  };
  std::string log;
  for (int i = 0; i < 100; ++i) log += "EXCEEDED\r\n";
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::memset(static_cast<void*>(&gTallies), 0, sizeof gTallies);
    console::ResetScreen(console::TheScreen());
    file::ClearFaults();
    SetScanSettings(ScanSettings{64, 256, c.threads, nullptr});
    WriteFile("ACTIVITY.001", log);
    if (c.fault.nth != 0) file::InjectFault(c.fault);
    gConfig.ActivityLogPath.Assign(c.path);
    EXPECT_EQ(VERLA_STOP_CODE(ScanActivityLog()), c.exitCode);
    EXPECT_TRUE(ScreenHolds(RuntimeErrorLine(c.exitCode, c.where)));
    if (c.blockReads >= 0) {
      EXPECT_EQ(file::OperationCount(file::Op::ReadBlock), c.blockReads);
    }
  }
  // Without a fault the log takes well over five reads, in either form.
  for (int threads : {1, 3}) {
    std::memset(static_cast<void*>(&gTallies), 0, sizeof gTallies);
    file::ClearFaults();
    SetScanSettings(ScanSettings{64, 256, threads, nullptr});
    gConfig.ActivityLogPath.Assign("ACTIVITY.001");
    EXPECT_EQ(VERLA_STOP_CODE(ScanActivityLog()), -1);
    EXPECT_GT(file::OperationCount(file::Op::ReadBlock), 10) << threads;
    EXPECT_EQ(gTallies.TimeExceeded, 100) << threads;
  }
  SetScanSettings(std::nullopt);
}

// A read that moves fewer bytes than asked is no error: the scan reads on
// from where it stopped and counts every line.
TEST_F(ScanTest, ShortReadsLoseNothing) {
  std::string log;
  for (int i = 0; i < 60; ++i) log += i % 2 ? "] - Sun 03/06/94 12:30 2400\r\n" : "Time Logged: 7\r\n";
  bool taken = false;
  const ActivityTallies want = ReferenceScan(log, taken);
  for (int threads : {1, 2}) {
    for (int nth : {1, 2, 7}) {
      std::memset(static_cast<void*>(&gTallies), 0, sizeof gTallies);
      file::ClearFaults();
      file::InjectFault({file::Op::ReadBlock, nth, 0, true});
      SetScanSettings(ScanSettings{100, 300, threads, nullptr});
      ScanFile(log);
      EXPECT_EQ(TallyDifferences(want, gTallies), "") << threads << " threads, short read " << nth;
    }
  }
  SetScanSettings(std::nullopt);
  EXPECT_EQ(want.MinutesOnline, 30 * 7);
}

// A clock for the scan's pacing that moves 100 ms at every look, so the scan
// looks for Ctrl-C at every chance; at the given look, Ctrl-C is pressed.
int gLooksUntilBreak = 0;
std::int64_t gLooks = 0;
std::int64_t BreakingClock() {
  if (++gLooks == gLooksUntilBreak) console::RequestBreak();
  return gLooks * 100;
}

// Ctrl-C pressed while a long log is scanned stops the run there, with "^C"
// and exit code 255, before the log's end: on one thread, on several, on a
// pipe, and inside a piece (slow storage must not hold it for a whole piece).
TEST_F(ScanTest, CtrlCDuringTheScanStopsTheRun) {
  std::string log;
  for (int i = 0; i < 4000; ++i) log += "EXCEEDED\r\n";
  struct Case {
    const char* what;
    int threads;
    bool pipe;
    std::size_t pieceBytes;
  };
  const Case cases[] = {{"one thread", 1, false, 256},
                        {"three threads", 3, false, 256},
                        {"a pipe", 1, true, 256},
                        {"one thread, the whole log one piece", 1, false, 1 << 20}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::memset(static_cast<void*>(&gTallies), 0, sizeof gTallies);
    console::ResetScreen(console::TheScreen());
    console::ClearBreak();
    gLooks = 0;
    gLooksUntilBreak = 4;
    SetScanSettings(ScanSettings{64, c.pieceBytes, c.threads, BreakingClock});
    int code = 0;
    if (c.pipe) {
      const testing::StdinFromPipe input(log);
      gConfig.ActivityLogPath.Assign("");
      code = VERLA_STOP_CODE(ScanActivityLog());
    } else {
      WriteFile("ACTIVITY.001", log);
      gConfig.ActivityLogPath.Assign("ACTIVITY.001");
      code = VERLA_STOP_CODE(ScanActivityLog());
    }
    EXPECT_EQ(code, 255);
    EXPECT_TRUE(ScreenHolds("^C"));
    EXPECT_FALSE(console::BreakRequested());
    // Every window of 64 bytes looks at the clock: 625 of them to the end.
    EXPECT_LT(gLooks, 40) << "the scan went on after Ctrl-C";
  }
  // Without Ctrl-C the same scans reach the end.
  gLooksUntilBreak = 0;
  console::ClearBreak();
  for (int threads : {1, 3}) {
    std::memset(static_cast<void*>(&gTallies), 0, sizeof gTallies);
    gLooks = 0;
    SetScanSettings(ScanSettings{64, 256, threads, BreakingClock});
    WriteFile("ACTIVITY.001", log);
    gConfig.ActivityLogPath.Assign("ACTIVITY.001");
    std::int64_t lines = 0;
    const ActivityTallies counts = ScanLog(gConfig, &lines);
    EXPECT_EQ(counts.TimeExceeded, 4000) << threads;
    EXPECT_EQ(lines, 4000) << threads;
    EXPECT_GE(gLooks, 40) << threads;
  }
  SetScanSettings(std::nullopt);
}

}  // namespace
}  // namespace verla::analysis
