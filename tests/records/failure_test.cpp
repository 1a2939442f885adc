/*
 * Checks how a run stops on an input/output error or a Ctrl-Break: the text left on the screen,
 * the cursor's row and the stop number.
 */
#include "records/runtime_error.h"

#include <gtest/gtest.h>

#include "console/console.h"
#include "support/test_support.h"

namespace verla::run {
namespace {

using verla::testing::RunFixture;

TEST(RuntimeErrorLine, ThreeDigitsAndTwoHexGroups) {
  EXPECT_EQ(RuntimeErrorLine(2, {0x0001, 0x0020}), "Runtime error 002 at 0001:0020.");
  EXPECT_EQ(RuntimeErrorLine(101, {0x00AB, 0xBEEF}), "Runtime error 101 at 00AB:BEEF.");
  EXPECT_EQ(RuntimeErrorLine(5, {0, 0}), "Runtime error 005 at 0000:0000.");
}

class FailureTest : public RunFixture {};

TEST_F(FailureTest, RuntimeErrorWritesAtTheCursorAndStopsWithTheNumber) {
  console::GotoXY(1, 3);
  EXPECT_EQ(VERLA_STOP_CODE(CheckIo(3, Location{0x0002, 0x0010})), 3);
  EXPECT_EQ(console::RowText(console::TheScreen(), 3, 1, 31), "Runtime error 003 at 0002:0010.");
  EXPECT_EQ(console::TheScreen().cursorRow, 4);
  // Error 0 is success: CheckIo returns, and the macro gives -1 when nothing stopped.
  EXPECT_EQ(VERLA_STOP_CODE(CheckIo(0, Location{0, 0})), -1);
}

TEST_F(FailureTest, CtrlBreakEmptiesTheKeysWritesCaretCAndExits255) {
  backend.Type("abc");
  console::GotoXY(1, 5);
  console::RequestBreak();
  // The break wins over the write: the five blanks checked after ^C show that no letter of "never"
  // followed it.
  EXPECT_EQ(VERLA_STOP_CODE(console::Write("never")), 255);
  EXPECT_TRUE(backend.keys.empty());
  EXPECT_EQ(console::RowText(console::TheScreen(), 5, 1, 7), "^C     ");
  EXPECT_EQ(console::TheScreen().cursorRow, 6);

  console::RequestBreak();
  EXPECT_EQ(VERLA_STOP_CODE(console::ReadKey()), 255);
}

}  // namespace
}  // namespace verla::run
