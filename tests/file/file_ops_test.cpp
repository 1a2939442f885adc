#include "file/file_ops.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "file/dos_error.h"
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
      {"MISSING.TXT", false, kFileNotFound},
      {"NODIR\\MISSING.TXT", false, kPathNotFound},
      {"NODIR\\NEW.TXT", true, kPathNotFound},
      {"Q:\\LOG", false, kPathNotFound},
      {"DIR", false, kAccessDenied},
      {"DIR", true, kAccessDenied},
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
  EXPECT_EQ(in.fd, 0);
  ASSERT_EQ(Create(out, ""), kOk);
  EXPECT_EQ(out.fd, 1);
  EXPECT_EQ(Close(in), kOk);
  EXPECT_EQ(Close(out), kOk);
  EXPECT_NE(fcntl(0, F_GETFD), -1);  // standard streams stay open
  EXPECT_NE(fcntl(1, F_GETFD), -1);
}

}  // namespace
}  // namespace verla::file
