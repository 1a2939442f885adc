#include "console/typed_input.h"

#include <gtest/gtest.h>

#include <string>

#include "console/console.h"
#include "stop/stop.h"
#include "support/test_support.h"

namespace verla::console {
namespace {

using verla::testing::RunFixture;

class TypedInputTest : public RunFixture {
 protected:
  // The bytes of the next typed line, read with a buffer of `capacity`.
  std::string NextLine(std::size_t capacity = 512) {
    std::string buffer(capacity, '\0');
    const std::size_t n = ReadTypedLine(buffer.data(), buffer.size());
    return buffer.substr(0, n);
  }
  std::string Row(int row) {
    std::string text = RowText(TheScreen(), row);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
  }
};

TEST_F(TypedInputTest, TheLineIsWhatWasTypedAndTheScreenShowsIt) {
  struct Case {
    const char* what;
    std::string keys;   // F1 is written as \x01 and becomes 0, 59
    std::string line;   // the bytes the file layer gets
    std::string shown;  // row 3 afterwards
    int cursorColumn, cursorRow;
  };
  const Case cases[] = {
      {"Enter ends the line", "Sun 14:22\r", "Sun 14:22\r\n", "Sun 14:22", 1, 4},
      {"Backspace takes the last key back", "abX\bc\r", "abc\r\n", "abc", 1, 4},
      {"Backspace on an empty line does nothing", "\b\bok\r", "ok\r\n", "ok", 1, 4},
      {"function keys are no part of the line",
       "a\x01"
       "b\r",
       "ab\r\n", "ab", 1, 4},
      {"Ctrl-Z ends the input", "last\x1a", "last\x1a", "last^Z", 1, 4},
      {"an empty line", "\r", "\r\n", "", 1, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetScreen(TheScreen());
    GotoXY(1, 3);
    backend.keys.clear();
    for (char k : c.keys) {
      if (k == '\x01')
        backend.Scan(kScanF1);
      else
        backend.keys.push_back(static_cast<unsigned char>(k));
    }
    EXPECT_EQ(NextLine(), c.line);
    EXPECT_EQ(Row(3), c.shown);
    EXPECT_EQ(TheScreen().cursorColumn, c.cursorColumn);
    EXPECT_EQ(TheScreen().cursorRow, c.cursorRow);
    EXPECT_TRUE(backend.keys.empty()) << "every key taken, none more";
  }
}

// A line holds at most 127 characters, as the DOS prompt's line did; the
// keys past that are not taken into it, nor shown.
TEST_F(TypedInputTest, KeysPastTheLongestLineAreNotTaken) {
  GotoXY(1, 3);
  backend.Type(std::string(130, 'a') + "\r");
  EXPECT_EQ(NextLine(), std::string(kTypedLineLength, 'a') + "\r\n");
  EXPECT_EQ(Row(3), std::string(80, 'a'));
  EXPECT_EQ(Row(4), std::string(kTypedLineLength - 80, 'a'));
  // A small buffer shortens the line, keeping room for the line end.
  GotoXY(1, 10);
  backend.Type("abcdef\r");
  EXPECT_EQ(NextLine(5), "abc\r\n");
}

// A line that wrapped past the end of a row is taken back across the row's
// start.
TEST_F(TypedInputTest, BackspaceCrossesTheStartOfAWrappedRow) {
  GotoXY(79, 3);
  backend.Type("abc\b\b\r");
  EXPECT_EQ(NextLine(), "a\r\n");
  EXPECT_EQ(Row(3), std::string(78, ' ') + "a");
  EXPECT_EQ(Row(4), "");
}

// Ctrl-C while a line is typed is Ctrl-Break, as in every key read.
TEST_F(TypedInputTest, CtrlCWhileTypingEndsTheRun) {
  struct BreakingBackend : testing::ScriptedBackend {
    int ReadByte(const Screen& s) override {
      if (keys.empty()) {
        RequestBreak();
        return -1;
      }
      return ScriptedBackend::ReadByte(s);
    }
  } breaking;
  SetBackend(&breaking);
  GotoXY(1, 3);
  breaking.Type("abc");
  EXPECT_EQ(VERLA_STOP_CODE(NextLine()), 255);
  EXPECT_EQ(Row(3), "abc^C");
  SetBackend(&backend);
}

// Long work's look for Ctrl-Break goes to the backend's keyboard once a
// backend is set; a break it finds ends the run there with "^C".
TEST_F(TypedInputTest, TheBreakPollLooksAtTheBackendsKeyboard) {
  struct PolledBackend : testing::ScriptedBackend {
    int polls = 0;
    int breakAt = 3;
    void Poll(const Screen&) override {
      if (++polls == breakAt) RequestBreak();
    }
  } polled;
  SetBackend(&polled);
  GotoXY(5, 7);
  stop::PollBreak();
  stop::PollBreak();
  EXPECT_EQ(polled.polls, 2);
  EXPECT_EQ(Row(7), "");
  EXPECT_EQ(VERLA_STOP_CODE(stop::PollBreak()), 255);
  EXPECT_EQ(Row(7), "    ^C");
  // No backend, no look.
  SetBackend(nullptr);
  RequestBreak();
  EXPECT_EQ(VERLA_STOP_CODE(stop::PollBreak()), -1);
  ClearBreak();
  SetBackend(&backend);
}

}  // namespace
}  // namespace verla::console
