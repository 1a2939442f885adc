// The console without a screen: which writes become lines, how a line reads,
// and where the failure line goes.
#include "terminal/headless.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "console/console.h"
#include "failure/runtime_error.h"
#include "stop/stop_testing.h"
#include "support/test_support.h"

namespace verla::terminal {
namespace {

using Stream = verla::testing::PipeStream;

// Runs f and turns the RunStopped that the fixture's hook throws into its exit code. A normal
// return gives -1, so a test that expects 100 or 1 also fails when nothing stopped.
template <typename F>
int StopCode(F f) {
  try {
    f();
  } catch (const stop::RunStopped& stop) {
    return stop.exitCode;
  }
  return -1;
}

class HeadlessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    console::ResetScreen(console::TheScreen());
    console::SetBackend(&backend);
    // Throwing from the hook unwinds out of the code under test, back to the catch in StopCode.
    stop::SetStopHook([](int code) { throw stop::RunStopped{code}; });
  }
  void TearDown() override {
    // The backend is a member and dies with the fixture, so the console must let go of its address
    // first.
    console::SetBackend(nullptr);
    stop::ResetStopState();
    console::ResetScreen(console::TheScreen());
  }
  Stream lines, failures;
  // Declared after the pipes because members are built in declaration order and this initializer
  // reads their descriptors.
  HeadlessBackend backend{lines.fds[1], failures.fds[1]};
};

TEST(PlainLine, ShowsEveryByteAsItsGlyph) {
  // The explicit lengths keep the NULs, at which a plain literal would end: 9 is the six
  // characters of C:\LOG and three NULs. Those at the end vanish, while the one inside "A\0B"
  // shows as a space.
  const struct {
    std::string_view cp437;
    std::string shown;
  } cases[] = {
      {"Disk A: as 123 bytes free ", "Disk A: as 123 bytes free"},
      {std::string_view("C:\\LOG\0\0\0", 9), "C:\\LOG"},
      {std::string_view("A\0B", 3), "A B"},
      {"\x1b[2J\x07\x0d\x0a\x7f", "\xE2\x86\x90[2J\xE2\x80\xA2\xE2\x99\xAA\xE2\x97\x99\xE2\x8C\x82"},
      {"\x80\xC4\xFE", "\xC3\x87\xE2\x94\x80\xE2\x96\xA0"},
      {"   ", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PlainLine(c.cp437), c.shown);
    // Where char is signed, UTF-8 bytes from 0x80 up are negative and would count as below 0x20
    // without the cast.
    for (const char ch : PlainLine(c.cp437)) EXPECT_FALSE(static_cast<unsigned char>(ch) < 0x20 || ch == 0x7F);
  }
}

TEST_F(HeadlessTest, TextFromTheFirstColumnIsALineAndTheSpinnerIsNot) {
  console::GotoXY(70, 1);
  console::Write("Working : |");  // the spinner, drawn in the top right corner
  console::GotoXY(1, 4);
  console::Write("Copying ");
  console::Write("5120");
  console::Write(" bytes...");
  // No WriteLn ended the copying line, yet a newline is expected after it, and nothing of the
  // spinner in it.
  console::GotoXY(70, 1);  // the spinner again, in the middle of nothing
  console::Write("Working : /");
  console::GotoXY(1, 5);
  console::WriteLn("Not enough disk space.");
  console::WriteLn();
  console::GotoXY(3, 9);
  console::WriteLn("not from the first column");
  EXPECT_EQ(lines.Take(), "Copying 5120 bytes...\nNot enough disk space.\n\n");
  EXPECT_EQ(failures.Take(), "");
}

TEST_F(HeadlessTest, TextContinuedAfterItsStartIsOneLine) {
  console::GotoXY(1, 5);
  console::Write("Copying 0 bytes...");
  console::Write(" Done.");
  console::WriteLn();
  // Row 4 lies above row 5 but its text is expected second: the order of writing counts, not the
  // place on the screen.
  console::GotoXY(1, 4);
  console::Write("Deleteing : ");
  // 22 is the 20 characters of the path and two NULs, which must not reach the line.
  console::Write(std::string_view("C:\\WC30\\ACTIVITY.001\0\0", 22));
  console::WriteLn();
  EXPECT_EQ(lines.Take(), "Copying 0 bytes... Done.\nDeleteing : C:\\WC30\\ACTIVITY.001\n");
}

TEST_F(HeadlessTest, FailureLineComesAfterTheLineItInterruptsOnItsOwnStream) {
  console::GotoXY(1, 5);
  console::Write("Copying 5120 bytes...");
  // The copying line is still open here, so its newline has to come from the stop. The location
  // prints as four hex digits on each side.
  EXPECT_EQ(StopCode([] { RuntimeError(100, Location{0x0005, 0x0021}); }), 100);
  EXPECT_EQ(lines.Take(), "Copying 5120 bytes...\n");
  EXPECT_EQ(failures.Take(), "Runtime error 100 at 0005:0021.\n");
}

TEST_F(HeadlessTest, LinesFollowTheStreamTheyAreSentTo) {
  console::GotoXY(1, 1);
  console::WriteLn("first");
  backend.SetLinesFd(failures.fds[1]);
  console::WriteLn("second");
  EXPECT_EQ(lines.Take(), "first\n");
  EXPECT_EQ(failures.Take(), "second\n");
}

// A quiet run prints the lines written as warnings, whole, and the failure
// line; every other line of the report is left out. Without it, all of them.
TEST_F(HeadlessTest, WarningsOnlyLeavesTheReportOut) {
  const struct {
    bool warningsOnly;
    std::string lines;
  } cases[] = {
      {false,
       "Copying 5120 bytes... Done.\nActivity log is held open by another program, not deleted.\n"
       "Disk A: as 9 bytes free.\nNot Copying activity log today.\nCopying 1 bytes...\n"},
      {true, "Activity log is held open by another program, not deleted.\nDisk A: as 9 bytes free.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.warningsOnly ? "warnings only" : "every line");
    // Empties the pipe so that the comparison below sees this case's output alone.
    lines.Take();
    HeadlessBackend quiet{lines.fds[1], failures.fds[1]};
    if (c.warningsOnly) quiet.PrintWarningsOnly();
    console::SetBackend(&quiet);
    console::GotoXY(1, 5);
    console::Write("Copying 5120 bytes...");
    console::Write(" Done.");
    console::WriteLn();
    {
      const console::WarningLines warning;
      console::WriteLn("Activity log is held open by another program, not deleted.");
    }
    console::GotoXY(1, 4);
    // One warning write makes the whole line a warning, so this first half must still appear in
    // the quiet case, although it was written before the scope began.
    console::Write("Disk A: as ");  // begun as the report, ended as a warning
    {
      const console::WarningLines warning;
      console::Write("9 bytes free. ");
    }
    console::WriteLn();
    console::WriteLn("Not Copying activity log today.");
    console::GotoXY(1, 5);
    // Left open for the failure to interrupt: printed with a newline in the full case, dropped in
    // the quiet one.
    console::Write("Copying 1 bytes...");
    EXPECT_EQ(StopCode([] { RuntimeError(100, Location{0x0005, 0x0021}); }), 100);
    EXPECT_EQ(lines.Take(), c.lines);
    EXPECT_EQ(failures.Take(), "Runtime error 100 at 0005:0021.\n");
    EXPECT_FALSE(console::WritingWarning()) << "each warning ends with its scope";
    // The stop has been taken, so the state is reset and the throwing hook set again for the next
    // case.
    stop::ResetStopState();
    stop::SetStopHook([](int code) { throw stop::RunStopped{code}; });
  }
}

TEST_F(HeadlessTest, AKeyCannotBeReadWithoutATerminal) {
  // A result of -1 would mean that ReadKey returned instead of stopping the run.
  EXPECT_EQ(StopCode([] { console::ReadKey(); }), 1);
}

}  // namespace
}  // namespace verla::terminal
