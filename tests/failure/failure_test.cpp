/*
 * Drives checked file operations and console calls into failure and compares what each run leaves
 * behind: the stop code, the row on the emulated screen and the closing line. A file operation
 * returns an error number, CheckIo turns a non-zero one into a stop at the given Location, and
 * VERLA_STOP_CODE hands the stop back as a value the test can compare. The closing line is read
 * after the stop, so a case must run before its line is checked. The last test checks the tables
 * of Locations themselves, mostly at compile time.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "console/console.h"
#include "failure/runtime_error.h"
#include "file/block_read.h"
#include "file/dos_error.h"
#include "file/file_ops.h"
#include "run/call_sites.h"
#include "support/test_support.h"

namespace verla::run {
namespace {

using verla::testing::RunFixture;

TEST(RuntimeErrorLine, ThreeDigitsAndTwoHexGroups) {
  // The error number is decimal, padded to three digits, while both halves of the location are
  // upper-case hex padded to four: 2 gives 002, and 0x00AB gives 00AB.
  EXPECT_EQ(RuntimeErrorLine(2, {0x0001, 0x0020}), "Runtime error 002 at 0001:0020.");
  EXPECT_EQ(RuntimeErrorLine(101, {0x00AB, 0xBEEF}), "Runtime error 101 at 00AB:BEEF.");
  EXPECT_EQ(RuntimeErrorLine(5, {0, 0}), "Runtime error 005 at 0000:0000.");
}

class FailureTest : public RunFixture {};

TEST_F(FailureTest, RuntimeErrorWritesAtTheCursorAndStopsWithTheNumber) {
  console::GotoXY(1, 3);
  // The message goes to row 3, where the cursor stood, and the cursor then moves to row 4.
  EXPECT_EQ(VERLA_STOP_CODE(CheckIo(3, Location{0x0002, 0x0010})), 3);
  EXPECT_EQ(console::RowText(console::TheScreen(), 3, 1, 31), "Runtime error 003 at 0002:0010.");
  EXPECT_EQ(console::TheScreen().cursorRow, 4);
  // Error number 0 means success: CheckIo returns normally, and the macro yields -1 for code that
  // did not stop.
  EXPECT_EQ(VERLA_STOP_CODE(CheckIo(0, Location{0, 0})), -1);
}

// The line a failed run leaves for standard error: what was being done, the
// name as written and as the host found it, what the number means, and the
// part of a name that is missing.
TEST_F(FailureTest, AFailedRunSaysWhatFailed) {
  namespace fs = std::filesystem;
  // The expected lines name the board's directory, which is known only at run time.
  const std::string here = fs::current_path().string();
  struct Case {
    const char* what;
    std::function<void()> board;  // the scratch board before the run
    std::function<void()> run;    // a checked operation that fails
    int code;
    std::string line;
  };
  const std::string log = "C:\\WC30\\ACTIVITY.001";
  const Case cases[] = {
      {"no C: entry", [] {},
       [&] {
         file::File f;
         CheckIo(file::OpenRead(f, log), analysis::loc::kScanOpen);
       },
       3,
       "verla: cannot open the activity log C:\\WC30\\ACTIVITY.001 (./C:/WC30/ACTIVITY.001): path not found; "
       "C: is not an entry of " +
           here},
      {"C: is a plain file", [&] { WriteFile("C:", "x"); },
       [&] {
         file::File f;
         CheckIo(file::OpenRead(f, log), backup::loc::kLogOpen);
       },
       3,
       "verla: cannot open the activity log for the backup C:\\WC30\\ACTIVITY.001 (./C:/WC30/ACTIVITY.001): "
       "path not found; C: in " +
           here + " is not a directory"},
      {"no WC30 directory", [] { fs::create_directory_symlink(".", "C:"); },
       [&] {
         // C: links to the board itself, so C:\WC30 means WC30 in the board. The closing line
         // therefore names the board directory, not C:, as the place where WC30 is missing.
         file::File f;
         CheckIo(file::OpenRead(f, log), analysis::loc::kScanOpen);
       },
       3,
       "verla: cannot open the activity log C:\\WC30\\ACTIVITY.001 (./C:/WC30/ACTIVITY.001): path not found; "
       "WC30 is not in " +
           here},
      {"no log in WC30",
       [] {
         // With the directory in place only the last part of the name is missing, which changes
         // the code from 3 (path not found) to 2 (file not found).
         fs::create_directory_symlink(".", "C:");
         fs::create_directory("WC30");
       },
       [&] {
         file::File f;
         CheckIo(file::OpenRead(f, log), analysis::loc::kScanOpen);
       },
       2,
       "verla: cannot open the activity log C:\\WC30\\ACTIVITY.001 (./C:/WC30/ACTIVITY.001): file not found; "
       "ACTIVITY.001 is not in " +
           here + "/WC30"},
      {"a name found in another letter case",
       [&] {
         fs::create_directory("wc30");
         WriteFile("wc30/Bull1.bbs", "old");
       },
       [] {
         file::File f;
         CheckIo(file::CreateReplacement(f, "WC30\\BULL1.BBS"), bulletin::loc::kColorCreate);
         // The fault is set after the create has passed its check, so the stop comes from the
         // write. The closing line must still give both the name as written and the wc30/Bull1.bbs
         // found on the host.
         file::InjectFault({file::Op::WriteText, 1, file::kDiskWriteError});
         CheckIo(file::WriteText(f, "page"), bulletin::loc::kPageWrite);
       },
       101,
       "verla: cannot write a page of the bulletin WC30\\BULL1.BBS (./wc30/Bull1.bbs): "
       "a write stored fewer bytes than asked (disk full or write error)"},
      {"a close that fails after the file is gone", [&] { WriteFile("VERLA.SYS", "x"); },
       [] {
         file::File f;
         CheckIo(file::OpenRead(f, "VERLA.SYS"), config::loc::kLoadConfigOpen);
         file::InjectFault({file::Op::Close, 1, file::kAccessDenied});
         CheckIo(file::Close(f), config::loc::kLoadConfigClose);
       },
       5, "verla: cannot close the settings file VERLA.SYS (./VERLA.SYS): access denied"},
      {"a file out of scope before the run stops", [&] { WriteFile("LOG", "a\rb\r"); },
       [] {
         // The error number outlives the File, which is destroyed at the inner brace before
         // CheckIo runs. The closing line must still name LOG, so it cannot depend on a live File.
         int e = 0;
         {
           file::File f;
           CheckIo(file::OpenRead(f, "LOG"), analysis::loc::kScanOpen);
           file::InjectFault({file::Op::ReadBlock, 1, file::kDiskReadError});
           char block[16];
           std::size_t got = 0;
           e = file::ReadNextBlock(f, block, sizeof block, got);
         }
         CheckIo(e, analysis::loc::kScanRead);
       },
       100,
       "verla: cannot read the activity log LOG (./LOG): "
       "a read delivered fewer bytes than asked (disk read error)"},
      {"standard input", [] {},
       [] {
         file::File f;
         CheckIo(file::OpenRead(f, ""), analysis::loc::kScanOpen);
         file::InjectFault({file::Op::ReadBlock, 1, file::kDiskReadError});
         char block[16];
         std::size_t got = 0;
         CheckIo(file::ReadNextBlock(f, block, sizeof block, got), analysis::loc::kScanRead);
       },
       100,
       "verla: cannot read the activity log from standard input: "
       "a read delivered fewer bytes than asked (disk read error)"},
      {"standard output", [] {},
       [] {
         // A standard stream has no host path in parentheses. The wording follows the direction:
         // "on standard output" here, "from standard input" for the read above.
         file::File f;
         CheckIo(file::CreateReplacement(f, ""), bulletin::loc::kColorCreate);
         file::InjectFault({file::Op::WriteText, 1, file::kDiskWriteError});
         CheckIo(file::WriteText(f, "x"), bulletin::loc::kPageWrite);
       },
       101,
       "verla: cannot write a page of the bulletin on standard output: "
       "a write stored fewer bytes than asked (disk full or write error)"},
      {"control bytes in a name", [] {},
       [] {
         file::File f;
         // The name holds an escape sequence that would clear a terminal. The closing line must
         // show such bytes as text, 0x1b as \x1B and 0x9b as \x9B, in both forms of the name.
         CheckIo(file::OpenRead(f, "A:\x1b[2J\x9b"), backup::loc::kLogOpen);
       },
       3,
       "verla: cannot open the activity log for the backup A:\\x1B[2J\\x9B (./A:/\\x1B[2J\\x9B): path not found; "
       "A: is not an entry of " +
           here},
      {"a named file without an operation", [] {},
       [] { RuntimeError(file::kPathNotFound, backup::loc::kBackupCreate, "B:1224026.log"); }, 3,
       "verla: cannot create the backup B:1224026.log (./B:/1224026.log): path not found; B: is not an entry of " +
           here},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FreshProcess();
    // A C: link or WC30 directory left by an earlier case would change which part of the name is
    // reported missing. remove_all deletes a symlink itself and does not follow it, so the C: link
    // to the board is harmless here.
    for (const auto& entry : fs::directory_iterator(scratch)) fs::remove_all(entry.path());
    c.board();
    EXPECT_EQ(VERLA_STOP_CODE(c.run()), c.code);
    EXPECT_EQ(stop::ClosingLine(), c.line);
  }
}

// The screen and the exit code of a failed run are what they were; only the
// closing line is new.
TEST_F(FailureTest, TheFailureLineOnTheScreenStaysAsItWas) {
  file::File f;
  console::GotoXY(1, 3);
  EXPECT_EQ(VERLA_STOP_CODE(CheckIo(file::OpenRead(f, "MISSING"), analysis::loc::kScanOpen)), 2);
  // The message takes 31 columns; the nine blanks after it show that no closing text has reached
  // this row.
  EXPECT_EQ(console::RowText(console::TheScreen(), 3, 1, 40), "Runtime error 002 at 0002:0010.         ");
  EXPECT_EQ(console::TheScreen().cursorRow, 4);
}

TEST_F(FailureTest, CtrlBreakEmptiesTheKeysWritesCaretCAndExits255) {
  backend.Type("abc");
  console::GotoXY(1, 5);
  // The request takes effect at the next console call: Write stops with 255, and row 5 starts with
  // ^C instead of the text passed to it.
  console::RequestBreak();
  EXPECT_EQ(VERLA_STOP_CODE(console::Write("never")), 255);
  EXPECT_TRUE(backend.keys.empty());
  EXPECT_EQ(console::RowText(console::TheScreen(), 5, 1, 7), "^C     ");
  EXPECT_EQ(console::TheScreen().cursorRow, 6);

  // The key queue is empty by now, so ReadKey must notice the pending break rather than wait for a
  // key.
  console::RequestBreak();
  EXPECT_EQ(VERLA_STOP_CODE(console::ReadKey()), 255);
}

// The check the entry makes over every stage's table: a site of one stage
// that reuses another stage's numbers, or a site that says nothing, fails it.
TEST(CallSites, TheJoinedCheckCatchesASharedLocationAcrossTables) {
  // The first entry here and the second of theirs share 0009:0010 but differ in text. Each table
  // is sound alone, so the clash shows only once they are joined.
  constexpr Location mine[] = {{0x0009, 0x0010, "open a file"}};
  constexpr Location theirs[] = {{0x0009, 0x0011, "read a file"}, {0x0009, 0x0010, "close a file"}};
  constexpr Location silent[] = {{0x0009, 0x0012, ""}};
  static_assert(CallSitesAreSound(mine) && CallSitesAreSound(theirs));
  static_assert(!CallSitesAreSound(JoinCallSites(mine, theirs)));
  static_assert(!CallSitesAreSound(silent));
  constexpr auto joined = JoinCallSites(mine, theirs);
  // Joining keeps the order, the first table and then the second: 1 + 2 entries, with theirs[1] at
  // index 2.
  static_assert(joined.size() == 3 && joined[0] == mine[0] && joined[2] == theirs[1]);
  EXPECT_TRUE(CallSitesAreSound(call_sites::kAll));
  // These two pin the ends of the joined table, so a site added before the first or after the last
  // must be reflected here.
  EXPECT_EQ(call_sites::kAll.front(), config::loc::kSaveConfigCreate);
  EXPECT_EQ(call_sites::kAll.back(), report::loc::kListBackups);
}

}  // namespace
}  // namespace verla::run
