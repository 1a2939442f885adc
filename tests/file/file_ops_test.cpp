#include "file/file_ops.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "file/block_read.h"
#include "file/console_bridge.h"
#include "file/dos_error.h"
#include "stop/stop.h"
#include "support/test_support.h"

namespace verla::file {
namespace {

namespace fs = std::filesystem;
using verla::testing::RunFixture;

class FileOpsTest : public RunFixture {
 protected:
  // Every line of a file as the text reader gives it.
  std::vector<std::string> Lines(const std::string& name, std::size_t keep = 255) {
    File f;
    EXPECT_EQ(OpenRead(f, name), kOk);
    std::vector<std::string> lines;
    for (;;) {
      bool atEnd = false;
      EXPECT_EQ(EndOfFile(f, atEnd), kOk);
      if (atEnd) break;
      std::string line;
      EXPECT_EQ(ReadLine(f, line, keep), kOk);
      lines.push_back(line);
    }
    EXPECT_EQ(Close(f), kOk);
    return lines;
  }
  std::vector<std::string> Leftovers() {
    std::vector<std::string> names;
    for (auto& e : fs::recursive_directory_iterator(scratch))
      if (e.path().filename().string().find(".verla-") != std::string::npos) names.push_back(e.path().string());
    return names;
  }
};

// A small file is read through a buffer of its size; one that grows after
// it was opened is still read to its new end, and a block read across the
// reads a larger file takes gives every byte in order.
TEST_F(FileOpsTest, AFileThatGrowsAfterItsOpenIsReadToItsNewEnd) {
  WriteFile("LOG.TXT", "first\r\n");
  File f;
  ASSERT_EQ(OpenRead(f, "LOG.TXT"), kOk);
  std::string more;
  for (int i = 0; i < 2000; ++i) more += "line " + std::to_string(i) + "\r\n";
  {
    std::FILE* out = std::fopen((scratch / "LOG.TXT").c_str(), "ab");
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(std::fwrite(more.data(), 1, more.size(), out), more.size());
    ASSERT_EQ(std::fclose(out), 0);
  }
  std::string line;
  ASSERT_EQ(ReadLine(f, line), kOk);
  EXPECT_EQ(line, "first");
  int lines = 0;
  for (;;) {
    bool atEnd = false;
    ASSERT_EQ(EndOfFile(f, atEnd), kOk);
    if (atEnd) break;
    ASSERT_EQ(ReadLine(f, line), kOk);
    EXPECT_EQ(line, "line " + std::to_string(lines));
    ++lines;
  }
  EXPECT_EQ(lines, 2000);
  EXPECT_EQ(Close(f), kOk);

  const std::string blocks = more + more + more + more;  // past one full buffer
  WriteFile("BLOCKS.BIN", blocks);
  ASSERT_EQ(OpenRead(f, "BLOCKS.BIN"), kOk);
  std::string whole(blocks.size() + 10, '\0');
  std::size_t got = 0;
  ASSERT_EQ(ReadBlock(f, whole.data(), whole.size(), got), kOk);
  EXPECT_EQ(got, blocks.size());
  whole.resize(got);
  EXPECT_EQ(whole, blocks);
  EXPECT_EQ(Close(f), kOk);
}

TEST_F(FileOpsTest, SplitsLinesAtCarriageReturnsAndStopsAtCtrlZ) {
  using V = std::vector<std::string>;
  struct Case {
    const char* what;
    std::string bytes;
    V lines;
  };
  const Case cases[] = {
      {"CR LF", "one\r\ntwo\r\n", V{"one", "two"}},
      {"CR alone", "one\rtwo\r", V{"one", "two"}},
      {"lone LF is a character", "one\ntwo\r\n", V{"one\ntwo"}},
      {"CR CR LF", "one\r\r\ntwo", V{"one", "", "two"}},
      {"LF after CR LF starts a line", "a\r\n\nb\r\n", V{"a", "\nb"}},
      {"no final CR", "one\r\ntwo", V{"one", "two"}},
      {"Ctrl-Z ends the file", std::string("one\r\ntw\x1Ao\r\nthree\r\n"), V{"one", "tw"}},
      {"Ctrl-Z at a line start", std::string("one\r\n\x1Atwo"), V{"one"}},
      {"NUL and high bytes are characters", std::string("a\0b\xFF\r\n", 6), V{std::string("a\0b\xFF", 4)}},
      {"empty file", "", V{}},
      {"empty lines", "\r\n\r\n", V{"", ""}},
  };
  for (const Case& c : cases) {
    WriteFile("LOG.TXT", c.bytes);
    EXPECT_EQ(Lines("LOG.TXT"), c.lines) << c.what;
  }
}

TEST_F(FileOpsTest, KeepsTheFirst255BytesOfALongLine) {
  const std::string longLine(300, 'x');
  WriteFile("LOG.TXT", longLine + "\r\nnext\r\n");
  EXPECT_EQ(Lines("LOG.TXT"), (std::vector<std::string>{std::string(255, 'x'), "next"}));
}

TEST_F(FileOpsTest, LineEndSplitAcrossTheReadBuffer) {
  // The CR is the last byte of the first buffer-full, its LF the first of the next.
  const std::string first(64 * 1024 - 1, 'a');
  WriteFile("LOG.TXT", first + "\r\nb\r\n");
  const auto lines = Lines("LOG.TXT", 100000);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], first);
  EXPECT_EQ(lines[1], "b");
}

TEST_F(FileOpsTest, OpenErrorsAreDosNumbers) {
  fs::create_directory(scratch / "DIR");
  WriteFile("RO.TXT", "x");
  chmod((scratch / "RO.TXT").c_str(), 0444);
  struct Case {
    const char* name;
    bool write;
    int error;
  };
  const Case cases[] = {
      {"MISSING.TXT", false, kFileNotFound},   {"NODIR\\MISSING.TXT", false, kPathNotFound},
      {"NODIR\\NEW.TXT", true, kPathNotFound}, {"Q:\\LOG", false, kPathNotFound},
      {"DIR", false, kAccessDenied},           {"DIR", true, kAccessDenied},
      {"RO.TXT", true, kAccessDenied},
  };
  for (const Case& c : cases) {
    File f;
    EXPECT_EQ(c.write ? Create(f, c.name) : OpenRead(f, c.name), c.error) << c.name;
    EXPECT_FALSE(f.IsOpen());
  }
  File f;
  EXPECT_EQ(OpenReadWrite(f, "RO.TXT"), kAccessDenied);
  EXPECT_EQ(Erase("RO.TXT"), kAccessDenied);
  EXPECT_EQ(Erase("MISSING.TXT"), kFileNotFound);
  EXPECT_TRUE(Exists("RO.TXT"));
}

TEST_F(FileOpsTest, RecordsAndBlocksReportShortTransfers) {
  WriteFile("REC.DAT", std::string(10, 'r'));
  File f;
  ASSERT_EQ(OpenReadWrite(f, "REC.DAT"), kOk);
  char buf[16];
  EXPECT_EQ(ReadRecord(f, buf, 16), kDiskReadError);
  EXPECT_EQ(Close(f), kOk);

  ASSERT_EQ(OpenRead(f, "REC.DAT"), kOk);
  std::size_t got = 0;
  EXPECT_EQ(ReadBlock(f, buf, 4, got), kOk);
  EXPECT_EQ(got, 4u);
  EXPECT_EQ(ReadBlock(f, buf, 16, got), kOk);
  EXPECT_EQ(got, 6u);
  EXPECT_EQ(ReadBlock(f, buf, 16, got), kOk);
  EXPECT_EQ(got, 0u);
  std::int64_t size = 0;
  EXPECT_EQ(FileSize(f, size), kOk);
  EXPECT_EQ(size, 10);
  EXPECT_EQ(Close(f), kOk);
}

// A log past 4 GB (a sparse file: a hole, then lines) is opened, sized and
// read at its offsets as a small one is; on a 32-bit system that takes
// 64-bit file offsets, without which the open fails or the offsets wrap.
TEST_F(FileOpsTest, ALogPast4GBIsSizedAndReadAtItsOffsets) {
  const std::int64_t past4GB = (std::int64_t{1} << 32) + 5;
  const std::string lines = "EXCEEDED\r\nAuto logoff\r\n";
  WriteFile("BIG.LOG", "");
  {
    const int fd = ::open((scratch / "BIG.LOG").c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, lines.data(), lines.size(), static_cast<off_t>(past4GB)),
              static_cast<ssize_t>(lines.size()));
    ::close(fd);
  }
  File f;
  ASSERT_EQ(OpenRead(f, "BIG.LOG"), kOk);
  std::int64_t size = 0;
  EXPECT_EQ(FileSize(f, size), kOk);
  EXPECT_EQ(size, past4GB + static_cast<std::int64_t>(lines.size()));
  std::int64_t regular = 0;
  EXPECT_TRUE(IsRegularFile(f, regular));
  EXPECT_EQ(regular, size);
  // Across the hole's end, and at the lines themselves.
  char buf[64] = {};
  std::size_t got = 0;
  EXPECT_EQ(ReadBlockAt(f, past4GB - 2, buf, sizeof buf, got), kOk);
  EXPECT_EQ(std::string(buf, got), std::string(2, '\0') + lines);
  EXPECT_EQ(ReadBlockAt(f, past4GB + 10, buf, 11, got), kOk);
  EXPECT_EQ(std::string(buf, got), "Auto logoff");
  EXPECT_EQ(ReadBlockAt(f, size, buf, sizeof buf, got), kOk);
  EXPECT_EQ(got, 0u);
  EXPECT_EQ(Close(f), kOk);
}

TEST_F(FileOpsTest, InjectedFaultsHitTheNthOperation) {
  WriteFile("LOG.TXT", "a\r\nb\r\nc\r\n");
  InjectFault({Op::ReadLine, 2, kDiskReadError});
  File f;
  ASSERT_EQ(OpenRead(f, "LOG.TXT"), kOk);
  std::string line;
  EXPECT_EQ(ReadLine(f, line), kOk);
  EXPECT_EQ(ReadLine(f, line), kDiskReadError);
  EXPECT_EQ(ReadLine(f, line), kOk);
  EXPECT_EQ(OperationCount(Op::ReadLine), 3);
  EXPECT_EQ(OperationCount(), 4);

  ClearFaults();
  InjectFaultAtOperation(2, kAccessDenied);
  File g;
  EXPECT_EQ(Create(g, "OUT.TXT"), kOk);
  EXPECT_EQ(WriteLine(g, "x"), kAccessDenied);
}

// A thread that reads beside the run's own work leaves what a failure line
// would name (the last operation) as the run left it, while its operations
// are still counted; without QuietOperations it takes the last operation.
TEST_F(FileOpsTest, QuietOperationsLeaveTheLastOperationToTheRun) {
  WriteFile("MINE.TXT", "a\r\n");
  WriteFile("OTHER.TXT", "b\r\n");
  for (const bool quiet : {true, false}) {
    SCOPED_TRACE(quiet ? "quiet" : "not quiet");
    File mine;
    ASSERT_EQ(OpenRead(mine, "MINE.TXT"), kOk);
    const int readsBefore = OperationCount(Op::ReadBlock);
    std::thread beside([&] {
      std::optional<QuietOperations> q;
      if (quiet) q.emplace();
      File other;
      char bytes[4];
      std::size_t got = 0;
      EXPECT_EQ(OpenRead(other, "OTHER.TXT"), kOk);
      EXPECT_EQ(ReadBlockAt(other, 0, bytes, sizeof bytes, got), kOk);
      EXPECT_EQ(Close(other), kOk);
    });
    beside.join();
    EXPECT_EQ(OperationCount(Op::ReadBlock), readsBefore + 1);
    const OperationSubject last = LastOperationSubject();
    EXPECT_EQ(last.dosName, quiet ? "MINE.TXT" : "OTHER.TXT");
    EXPECT_EQ(last.op, quiet ? Op::Open : Op::Close);
    EXPECT_EQ(Close(mine), kOk);
  }
}

TEST_F(FileOpsTest, ShortBlockWriteMovesHalf) {
  InjectFault({Op::WriteBlock, 1, kOk, true});
  File f;
  ASSERT_EQ(Create(f, "OUT.DAT"), kOk);
  std::size_t put = 0;
  EXPECT_EQ(WriteBlock(f, "12345678", 8, put), kOk);
  EXPECT_EQ(put, 4u);
  EXPECT_EQ(WriteRecord(f, "ab", 2), kOk);
  EXPECT_EQ(Close(f), kOk);
  EXPECT_EQ(ReadFile("OUT.DAT"), "1234ab");
}

TEST_F(FileOpsTest, ReplacementAppearsOnlyWhenClosed) {
  WriteFile("BULL.BBS", "old\r\n");
  chmod((scratch / "BULL.BBS").c_str(), 0640);
  File f;
  ASSERT_EQ(CreateReplacement(f, "bull.bbs"), kOk);
  EXPECT_EQ(WriteLine(f, "new"), kOk);
  EXPECT_EQ(ReadFile("BULL.BBS"), "old\r\n");
  EXPECT_EQ(Close(f), kOk);
  EXPECT_EQ(ReadFile("BULL.BBS"), "new\r\n");
  struct stat st;
  ASSERT_EQ(stat((scratch / "BULL.BBS").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_TRUE(Leftovers().empty());
}

TEST_F(FileOpsTest, ReplacementFollowsASymbolicLink) {
  WriteFile("real/BULL.BBS", "old\r\n");
  fs::create_symlink("real/BULL.BBS", scratch / "LINK.BBS");
  File f;
  ASSERT_EQ(CreateReplacement(f, "LINK.BBS"), kOk);
  EXPECT_EQ(WriteLine(f, "new"), kOk);
  EXPECT_EQ(Close(f), kOk);
  EXPECT_TRUE(fs::is_symlink(scratch / "LINK.BBS"));
  EXPECT_EQ(ReadFile("real/BULL.BBS"), "new\r\n");
}

// A bulletin path may name a pipe or a device (a FIFO read by the board, or
// /dev/null): it is written into, never replaced by a regular file.
TEST_F(FileOpsTest, ReplacementOfAPipeWritesIntoIt) {
  const fs::path fifo = scratch / "BULL.BBS";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  File f;
  ASSERT_EQ(CreateReplacement(f, "BULL.BBS"), kOk);
  EXPECT_EQ(WriteLine(f, "new"), kOk);
  EXPECT_EQ(Close(f), kOk);
  struct stat st;
  ASSERT_EQ(lstat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  char got[16] = {};
  EXPECT_EQ(::read(reader, got, sizeof got), 5);
  EXPECT_STREQ(got, "new\r\n");
  ::close(reader);
  EXPECT_TRUE(Leftovers().empty());
}

TEST_F(FileOpsTest, FailedReplacementKeepsTheOldFileAndLeavesNoTemporary) {
  WriteFile("BULL.BBS", "old\r\n");
  struct Case {
    Fault fault;
  };
  const Case cases[] = {
      {{Op::WriteText, 2, kDiskWriteError}},
      {{Op::Close, 1, kDiskWriteError}},
  };
  for (const Case& c : cases) {
    ClearFaults();
    InjectFault(c.fault);
    {
      File f;
      ASSERT_EQ(CreateReplacement(f, "BULL.BBS"), kOk);
      int e = WriteLine(f, "line 1");
      if (e == kOk) e = WriteLine(f, "line 2");
      if (e == kOk) e = Close(f);
      EXPECT_NE(e, kOk) << OpName(c.fault.op);
    }  // a file dropped after a failure is abandoned
    EXPECT_EQ(ReadFile("BULL.BBS"), "old\r\n") << OpName(c.fault.op);
    EXPECT_TRUE(Leftovers().empty()) << OpName(c.fault.op);
  }
}

TEST_F(FileOpsTest, PendingTemporariesAreRemovedWhenTheRunStops) {
  File f;
  ASSERT_EQ(CreateReplacement(f, "BULL.BBS"), kOk);
  EXPECT_FALSE(Leftovers().empty());
  RemovePendingTemporaries();
  EXPECT_TRUE(Leftovers().empty());
  EXPECT_FALSE(Exists("BULL.BBS"));
}

TEST_F(FileOpsTest, FreeSpaceOfDrives) {
  fs::create_directory(scratch / "A:");
  std::int64_t bytes = 0;
  EXPECT_EQ(FreeSpace(0, bytes), kOk);
  EXPECT_GT(bytes, 0);
  EXPECT_EQ(FreeSpace(1, bytes), kOk);
  EXPECT_GT(bytes, 0);
  EXPECT_EQ(FreeSpace(2, bytes), kOk);
  EXPECT_EQ(bytes, -1);
  SetFreeSpaceOverride(1234);
  EXPECT_EQ(FreeSpace(1, bytes), kOk);
  EXPECT_EQ(bytes, 1234);
  EXPECT_EQ(FreeSpace(2, bytes), kOk);
  EXPECT_EQ(bytes, -1);
}

TEST_F(FileOpsTest, EmptyNameIsStandardInputOrOutput) {
  File in, out;
  ASSERT_EQ(OpenRead(in, ""), kOk);
  EXPECT_TRUE(in.IsStandardInput());
  ASSERT_EQ(Create(out, ""), kOk);
  EXPECT_TRUE(out.IsStandardOutput());
  EXPECT_EQ(Close(in), kOk);
  EXPECT_EQ(Close(out), kOk);
  EXPECT_NE(fcntl(0, F_GETFD), -1);  // standard streams stay open
  EXPECT_NE(fcntl(1, F_GETFD), -1);
}

// ---- Waiting, and Ctrl-Break while waiting ----

int gBreakLooks = 0;
// A Ctrl-Break pressed while the third look is made.
void BreakAtTheThirdLook() {
  if (++gBreakLooks == 3) throw stop::RunStopped{255};
}

// Runs body in a child process (a wait that never ends there cannot hang the
// test) and gives its exit code: the stop's code when a look for Ctrl-Break
// ended it, 0 when body returned, -1 when it was still waiting after
// `timeoutMs`.
int ExitCodeInChild(const std::function<void()>& body, int timeoutMs = 5000) {
  const pid_t pid = fork();
  if (pid == 0) {
    gBreakLooks = 0;
    static testing::FakeConsoleLink breaking;
    breaking.poll = &BreakAtTheThirdLook;
    stop::WireConsoleLink(&breaking);
    try {
      body();
    } catch (const stop::RunStopped& stopped) {
      _exit(stopped.exitCode);
    }
    _exit(0);
  }
  int status = 0;
  for (int waited = 0; waited < timeoutMs; waited += 10) {
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
    poll(nullptr, 0, 10);
  }
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  return -1;
}

// Nothing the file layer does waits without looking for Ctrl-Break: not the
// open of a FIFO, nor a read or write whose other side does nothing.
TEST_F(FileOpsTest, AWaitForTheOtherSideLooksForCtrlBreak) {
  struct Case {
    const char* what;
    std::function<void()> body;
  };
  const Case cases[] = {
      {"reading a FIFO nobody writes to",
       [] {
         File f;
         if (OpenRead(f, "FIFO") != kOk) _exit(10);
         std::string line;
         if (ReadLine(f, line) != kOk) _exit(11);
       }},
      {"reading a FIFO whose writer says nothing",
       [] {
         if (open("FIFO", O_RDWR) < 0) _exit(12);  // a writer that stays
         File f;
         if (OpenRead(f, "FIFO") != kOk) _exit(10);
         bool atEnd = false;
         if (EndOfFile(f, atEnd) != kOk) _exit(11);
       }},
      {"reading a FIFO whose writer says nothing, a block at a time",
       [] {
         if (open("FIFO", O_RDWR) < 0) _exit(12);
         File f;
         if (OpenRead(f, "FIFO") != kOk) _exit(10);
         char block[4096];
         std::size_t got = 0;
         if (ReadNextBlock(f, block, sizeof block, got) != kOk) _exit(11);
       }},
      {"reading standard input, a pipe whose writer says nothing",
       [] {
         int p[2];
         if (pipe(p) != 0 || dup2(p[0], STDIN_FILENO) < 0) _exit(12);
         File f;
         if (OpenRead(f, "") != kOk) _exit(10);
         char block[16];
         std::size_t got = 0;
         if (ReadBlock(f, block, sizeof block, got) != kOk) _exit(11);
       }},
      {"writing a FIFO nobody reads",
       [] {
         File f;
         if (Create(f, "FIFO") != kOk) _exit(10);
       }},
      {"writing standard output, a pipe nobody reads",
       [] {
         int p[2];
         if (pipe(p) != 0 || dup2(p[1], STDOUT_FILENO) < 0) _exit(12);
         File f;
         if (Create(f, "") != kOk) _exit(10);
         const std::string block(1 << 20, 'x');  // more than the pipe holds
         std::size_t put = 0;
         if (WriteBlock(f, block.data(), block.size(), put) != kOk) _exit(11);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove("FIFO");
    ASSERT_EQ(mkfifo("FIFO", 0600), 0);
    EXPECT_EQ(ExitCodeInChild(c.body), 255);
  }
}

// What a FIFO's writer sends is read as from a file, however it comes.
TEST_F(FileOpsTest, AFifoIsReadWhenItsWriterComesAndGoes) {
  ASSERT_EQ(mkfifo("FIFO", 0600), 0);
  const pid_t writer = fork();
  if (writer == 0) {
    const int fd = open("FIFO", O_WRONLY);  // waits for the reader
    if (fd < 0) _exit(1);
    const char first[] = "Sun 03/06/94 14:22 [2] - Ada";
    const char second[] = " Quill logged on\r\nlast line";
    if (write(fd, first, sizeof first - 1) < 0) _exit(2);
    poll(nullptr, 0, 50);
    if (write(fd, second, sizeof second - 1) < 0) _exit(2);
    _exit(0);
  }
  EXPECT_EQ(Lines("FIFO"), (std::vector<std::string>{"Sun 03/06/94 14:22 [2] - Ada Quill logged on", "last line"}));
  int status = 0;
  waitpid(writer, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// The program's terminal, read as standard input or by its name, comes from
// the console's typed lines, never from its descriptor: a Ctrl-Z ends it,
// there and for the rest of the run. Here /dev/null stands for the terminal
// (reading it directly would find nothing at all).
dev_t gStandInRdev = 0;
bool IsTheStandIn(int fd) {
  struct stat st;
  return fstat(fd, &st) == 0 && S_ISCHR(st.st_mode) && st.st_rdev == gStandInRdev;
}

TEST_F(FileOpsTest, TheTerminalReadAsALogGivesTheTypedLinesUpToCtrlZ) {
  struct stat null;
  ASSERT_EQ(stat("/dev/null", &null), 0);
  gStandInRdev = null.st_rdev;
  static std::vector<std::string> typed;
  static int calls;
  const auto source = [](char* buffer, std::size_t capacity) -> std::size_t {
    const std::string& next = typed.at(static_cast<std::size_t>(calls++));
    const std::size_t n = std::min(next.size(), capacity);
    std::copy_n(next.data(), n, buffer);
    return n;
  };
  const int savedInput = dup(STDIN_FILENO);
  ASSERT_GE(savedInput, 0);
  for (const char* name : {"", "/dev/null"}) {
    SCOPED_TRACE(*name == '\0' ? "standard input" : name);
    const int null = open("/dev/null", O_RDONLY);
    ASSERT_GE(null, 0);
    ASSERT_EQ(dup2(null, STDIN_FILENO), STDIN_FILENO);
    close(null);
    typed = {"one\r\n", "tw",
             "o\r\nthr\x1a"
             "ee\r\n",
             "never read\r\n"};
    calls = 0;
    testing::FakeConsoleLink link;
    link.isConsole = &IsTheStandIn;
    link.typed = source;
    stop::WireConsoleLink(&link);
    ForgetConsoleInputEnd();
    EXPECT_EQ(Lines(name), (std::vector<std::string>{"one", "two", "thr"}));
    EXPECT_EQ(calls, 3);
    // The end stays: another open, by lines or by blocks, finds nothing and
    // types nothing.
    EXPECT_EQ(Lines(name), std::vector<std::string>{});
    File f;
    ASSERT_EQ(OpenRead(f, name), kOk);
    char block[64];
    std::size_t got = 99;
    EXPECT_EQ(ReadBlock(f, block, sizeof block, got), kOk);
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(Close(f), kOk);
    EXPECT_EQ(calls, 3);
    stop::WireConsoleLink(nullptr);
  }
  // Another file, a device that is not the terminal among them, is read as
  // it is.
  WriteFile("LOG.TXT", "plain\r\n");
  typed = {"typed\r\n"};
  calls = 0;
  testing::FakeConsoleLink link;
  link.isConsole = &IsTheStandIn;
  link.typed = source;
  stop::WireConsoleLink(&link);
  ForgetConsoleInputEnd();
  EXPECT_EQ(Lines("LOG.TXT"), std::vector<std::string>{"plain"});
  File zero;
  ASSERT_EQ(OpenRead(zero, "/dev/zero"), kOk);
  char bytes[4] = {1, 1, 1, 1};
  std::size_t got = 0;
  EXPECT_EQ(ReadBlock(zero, bytes, sizeof bytes, got), kOk);
  EXPECT_EQ(std::string(bytes, got), std::string(4, '\0'));
  EXPECT_EQ(Close(zero), kOk);
  EXPECT_EQ(calls, 0);
  stop::WireConsoleLink(nullptr);
  dup2(savedInput, STDIN_FILENO);
  close(savedInput);
}

// Text written to the program's terminal by its name goes to the screen
// (through the console link), as text for standard output on the terminal does:
// none of its bytes, escape codes among them, reaches the terminal itself.
TEST_F(FileOpsTest, TheTerminalWrittenByItsNameGoesToTheScreen) {
  struct stat null;
  ASSERT_EQ(stat("/dev/null", &null), 0);
  gStandInRdev = null.st_rdev;
  static std::string shown;
  shown.clear();
  testing::FakeConsoleLink link;
  link.show = [](std::string_view text) { shown.append(text); };
  link.typed = [](char*, std::size_t) -> std::size_t { return 0; };
  link.isConsole = &IsTheStandIn;
  stop::WireConsoleLink(&link);
  File f;
  ASSERT_EQ(Create(f, "/dev/null"), kOk);
  ASSERT_EQ(WriteText(f, "\x1b[1;33mBulletin"), kOk);
  ASSERT_EQ(WriteLine(f, " page 1"), kOk);
  const char block[] = "\x1b]0;title\x07";
  std::size_t put = 0;
  ASSERT_EQ(WriteBlock(f, block, sizeof block - 1, put), kOk);
  EXPECT_EQ(put, sizeof block - 1);
  ASSERT_EQ(Close(f), kOk);
  EXPECT_EQ(shown, "\x1b[1;33mBulletin page 1\r\n\x1b]0;title\x07");
  // Another file keeps its bytes.
  shown.clear();
  File other;
  ASSERT_EQ(Create(other, "OUT.TXT"), kOk);
  ASSERT_EQ(WriteLine(other, "plain"), kOk);
  ASSERT_EQ(Close(other), kOk);
  EXPECT_EQ(ReadFile("OUT.TXT"), "plain\r\n");
  EXPECT_EQ(shown, "");
  stop::WireConsoleLink(nullptr);
}

}  // namespace
}  // namespace verla::file
