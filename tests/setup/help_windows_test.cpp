/*
 * Opens each help window and the about window over a patterned screen and compares two moments:
 * the screen recorded while the window waits for its key, and the screen after it has closed. The
 * first shows frame, text and shadow; the second must equal the screen copied before opening. The
 * key has to be queued before the window is opened, since the call returns only after reading it.
 * Two tables give the expected sizes and texts, with rows counted from the window's top frame row
 * as 0.
 */
#include "setup/help_windows.h"

#include <string>

#include "common/notice.h"
#include "setup/setup_test_support.h"

namespace verla::testing {
namespace {

class HelpWindowTest : public SetupFixture {
 protected:
  // A busy screen under the window, so kept characters and restored cells
  // can be told from blanks.
  void SetUp() override {
    SetupFixture::SetUp();
    auto& s = console::TheScreen();
    // Neighbouring cells differ in both directions: column 1 of row 1 holds d, the cell to its
    // right e and the cell below f. Text restored one cell off would therefore show.
    for (int row = 1; row <= console::kRows; ++row)
      for (int col = 1; col <= console::kColumns; ++col)
        s.At(col, row) = console::Cell{static_cast<std::uint8_t>('a' + (col + 2 * row) % 26), 0x7F};
    // This spot lies under every help window, so the cursor comes back here only if closing
    // restores it.
    console::GotoXY(40, 12);
    console::TextAttr(0x1F);
  }
};

// Heights and widths include the frame. The heading column is a screen column, while firstRow and
// lastRow count down from the top frame row, so row 3 is screen row 8.
struct TopicCase {
  int topic;
  int height, width;
  int headingColumn;
  int firstRow;
  const char* firstLine;
  int lastRow;
  const char* lastLine;
};

// The heading has 27 characters and is centred, with an odd spare column going to the left: width
// 50 leaves 23 columns, 12 of them before it, so it starts at 15 + 12 = 27. Entries stay in topic
// order, because another test finds a topic's size by its index.
const TopicCase kTopicCases[] = {
    {1, 8, 50, 27, 3, "Enter Your First Name At This Line.", 5, "Your First Name          : Tobias"},
    {2, 8, 50, 27, 3, "Enter Your Last Name At This Line.", 5, "Your Last Name           : Ferrow"},
    {3, 8, 60, 32, 3, " If whould like to have RIP Bulletin, Answer (Y) for Yes. ", 6,
     " ** Note : Only for WildCat v3.90 or above. "},
    {4, 10, 55, 29, 3, "  Enter the Number of Door you are running.  The Max", 6,
     "* A Pop up window how ask you each of the door Name."},
    {5, 10, 55, 29, 3, " Enter the Path and name of the ACTIVITY log you ", 7, "  C:\\WC30\\ACTIVITY.002 "},
    {6, 10, 55, 29, 3, " Enter the Path and name of the Bulletin you whould ", 7, "  C:\\WC30\\BULL\\BULL31.BBS "},
    {7, 10, 55, 29, 3, " Enter the Path and name of the Bulletin you whould ", 8, "  C:\\WC30\\BULL\\BULL31.RIP "},
    {8, 19, 55, 29, 3, " If you whould like to make a back up copy of the ", 15, " [7].....Don't Copy the file."},
    {9, 12, 55, 29, 3, " Enter the Drive you whould like to copy the log to.", 9, "  A:, B:, C:, D: "},
    {10, 18, 55, 29, 3, " If you whould like the program to delete the ", 12, " for always. ** Use with CAUTION ** "},
};

TEST_F(HelpWindowTest, EachTopicsWindowFrameHeadingLinesAndShadow) {
  for (const TopicCase& c : kTopicCases) {
    SCOPED_TRACE("topic " + std::to_string(c.topic));
    // Cleared for each topic, so that entry 0 is this window's wait and not an earlier one.
    keys.atRead.clear();
    keys.Type("k");
    const console::Screen before = console::TheScreen();
    ShowFieldHelp(c.topic);
    // One plain key must mean one read; the check also guards the index that follows.
    ASSERT_EQ(keys.atRead.size(), 1u);
    const console::Screen& s = keys.atRead[0];  // while the window waits for its key
    // Every topic opens at the same corner. Topic 1, 8 high and 50 wide, thus ends at row 12 and
    // column 64.
    const int top = 5, left = 15, bottom = top + c.height - 1, right = left + c.width - 1;

    EXPECT_EQ(s.At(left, top), (console::Cell{213, 0x2F}));
    EXPECT_EQ(s.At(right, top), (console::Cell{184, 0x2F}));
    EXPECT_EQ(s.At(left, bottom), (console::Cell{212, 0x2F}));
    EXPECT_EQ(s.At(right, bottom), (console::Cell{190, 0x2F}));
    EXPECT_EQ(s.At(left + 1, bottom), (console::Cell{205, 0x2F}));
    EXPECT_EQ(s.At(right, bottom - 1), (console::Cell{179, 0x2F}));
    // The shadow falls to the left and below, so the column to the right of the frame stays
    // untouched.
    EXPECT_EQ(s.At(right + 1, top), before.At(right + 1, top));
    EXPECT_EQ(s.At(left, bottom + 1).attr, 0x07);  // shadow row, not frame

    const std::string heading = "[ VERLA v3.00  Help v1.00 ]";
    EXPECT_EQ(std::string(console::RowText(s, top + 1, c.headingColumn, c.headingColumn + 26)), heading);
    EXPECT_EQ(s.At(c.headingColumn - 1, top + 1).ch, ' ');
    const std::string first = c.firstLine, last = c.lastLine;
    EXPECT_EQ(std::string(console::RowText(s, top + c.firstRow, left + 1, left + first.size())), first);
    EXPECT_EQ(std::string(console::RowText(s, top + c.lastRow, left + 1, left + last.size())), last);
    EXPECT_EQ(s.At(left + 1, top + c.lastRow).attr, 0x2F);
    // Interior row 2 is blank in every topic.
    EXPECT_EQ(std::string(console::RowText(s, top + 2, left + 1, right - 1)), std::string(c.width - 2, ' '));

    // Shadow: columns 13 and 14 from row 6 to the row below the window, and
    // that row from column 13 to right - 2, keep their characters in 7.
    for (int row = top + 1; row <= bottom + 1; ++row)
      for (int col : {left - 2, left - 1})
        EXPECT_EQ(s.At(col, row), (console::Cell{before.At(col, row).ch, 0x07})) << col << "," << row;
    // The shadow is the window's own width moved two columns left and one row down: for topic 1,
    // columns 13 to 62 of row 13.
    for (int col = left - 2; col <= right - 2; ++col)
      EXPECT_EQ(s.At(col, bottom + 1), (console::Cell{before.At(col, bottom + 1).ch, 0x07})) << col;
    EXPECT_EQ(s.At(right - 1, bottom + 1), before.At(right - 1, bottom + 1));
    // The shadow starts one row below the window's top, which leaves this cell as it was.
    EXPECT_EQ(s.At(left - 1, top), before.At(left - 1, top));

    // During the wait the interior is the text window, cursor on its first cell.
    EXPECT_EQ(s.window, (console::TextWindow{left + 1, top + 1, right - 1, bottom - 1}));
    EXPECT_EQ(s.cursorColumn, left + 1);
    EXPECT_EQ(s.cursorRow, top + 1);

    // Closed: the screen as it was, in the field's colours.
    ExpectSameScreen(console::TheScreen(), before, "after closing");
    // Closing must take the window off the stack again; a window left there would add up from
    // topic to topic.
    EXPECT_EQ(console::TheWindowKit().stack.size(), 1u);
  }
}

// Every line of every topic, on its interior row.
struct TopicLine {
  int topic, row;
  const char* text;
};
const TopicLine kTopicLines[] = {
    {1, 3, "Enter Your First Name At This Line."},
    {1, 4, "Example:"},
    {1, 5, "Your First Name          : Tobias"},
    {2, 3, "Enter Your Last Name At This Line."},
    {2, 4, "Example:"},
    {2, 5, "Your Last Name           : Ferrow"},
    {3, 3, " If whould like to have RIP Bulletin, Answer (Y) for Yes. "},
    {3, 4, " Else Answer (N) for No not to have any RIP Bulletin. "},
    {3, 6, " ** Note : Only for WildCat v3.90 or above. "},
    {4, 3, "  Enter the Number of Door you are running.  The Max"},
    {4, 4, "  Number you can enter is 99 "},
    {4, 6, "* A Pop up window how ask you each of the door Name."},
    {5, 3, " Enter the Path and name of the ACTIVITY log you "},
    {5, 4, " whould like to have analyze."},
    {5, 6, " Example:"},
    {5, 7, "  C:\\WC30\\ACTIVITY.002 "},
    {6, 3, " Enter the Path and name of the Bulletin you whould "},
    {6, 4, " like to use.  This is the ANSI/Color Code Bulletin. "},
    {6, 6, " Example:"},
    {6, 7, "  C:\\WC30\\BULL\\BULL31.BBS "},
    {7, 3, " Enter the Path and name of the Bulletin you whould "},
    {7, 4, " like to use.  This is the RIP Bulletin. "},
    {7, 6, " Example:"},
    {7, 7, "  *** Only for WILDCAT version 3.90 or Above. ***"},
    {7, 8, "  C:\\WC30\\BULL\\BULL31.RIP "},
    {8, 3, " If you whould like to make a back up copy of the "},
    {8, 4, " ACTIVITY LOG Enter a Number between 1 and 6 for the"},
    {8, 5, " day of the week you like to copy the log. Or 7 to "},
    {8, 6, " not to make a back up copy of the log. "},
    {8, 8, " [0].....Sunday    "},
    {8, 9, " [1].....Monday    "},
    {8, 10, " [2].....Tuesday   "},
    {8, 11, " [3].....Wednesday "},
    {8, 12, " [4].....Thursday  "},
    {8, 13, " [5].....Friday    "},
    {8, 14, " [6].....Saturday  "},
    {8, 15, " [7].....Don't Copy the file."},
    {9, 3, " Enter the Drive you whould like to copy the log to."},
    {9, 5, " ** Note: It will copy the Log to the ROOT dir on"},
    {9, 6, "          the drive you have to log copy to."},
    {9, 8, " Example:"},
    {9, 9, "  A:, B:, C:, D: "},
    {10, 3, " If you whould like the program to delete the "},
    {10, 4, " ACTIVITY LOG answer (Y) for Yes or (N) for No "},
    {10, 6, " ** Note: this option only work when to have this "},
    {10, 7, "          program copy the log to other drive. "},
    {10, 8, "          This is to prevent you from losing your "},
    {10, 9, "          Activity log. "},
    {10, 11, " You can over ride this if you answer with a (A) "},
    {10, 12, " for always. ** Use with CAUTION ** "},
};

// Rows without an entry in the table are expected blank, so a stray or misplaced line fails as
// well as a missing one.
TEST_F(HelpWindowTest, EveryLineOfATopicIsOnItsRow) {
  for (int topic = 1; topic <= kHelpTopics; ++topic) {
    SCOPED_TRACE("topic " + std::to_string(topic));
    const HelpTopic* t = FindHelpTopic(topic);
    ASSERT_NE(t, nullptr);
    // Topics count from 1 and the table from 0.
    const TopicCase& size = kTopicCases[topic - 1];
    keys.atRead.clear();
    // A cursor key sends two codes. If the window took only the first, the second would reach the
    // field being edited.
    keys.Scan(console::kScanLeft);
    ShowFieldHelp(topic);
    EXPECT_TRUE(keys.keys.empty()) << "both codes of the key are taken";
    const console::Screen& s = keys.atRead[0];
    // Row 1 is the heading, checked in the test above, and row height - 1 is the bottom frame, so
    // the text rows run from 2 to height - 2.
    for (int row = 2; row <= size.height - 2; ++row) {
      std::string expected(size.width - 2, ' ');
      for (const TopicLine& line : kTopicLines)
        if (line.topic == topic && line.row == row) expected.replace(0, std::string(line.text).size(), line.text);
      // The interior starts at column 16 and has width - 2 cells: for width 50, columns 16 to 63.
      EXPECT_EQ(std::string(console::RowText(s, 5 + row, 16, 15 + size.width - 2)), expected) << "row " << row;
    }
  }
  // The numbers just outside 1 to 10 find no topic.
  EXPECT_EQ(FindHelpTopic(0), nullptr);
  EXPECT_EQ(FindHelpTopic(11), nullptr);
}

// The corners make this window 50 wide and 14 high, from column 15, row 5 to column 64, row 18.
TEST_F(HelpWindowTest, AboutWindow) {
  keys.Type("k");
  const console::Screen before = console::TheScreen();
  ShowAbout();
  const console::Screen& s = keys.atRead.at(0);
  EXPECT_EQ(s.At(15, 5), (console::Cell{213, 0x2F}));
  EXPECT_EQ(s.At(64, 18), (console::Cell{190, 0x2F}));
  EXPECT_EQ(std::string(console::RowText(s, 6, 34, 46)), " VERLA v3.00 ");
  const std::string notice = kMakersNotice;
  // The same centring puts the 13-character title above at 40 - 6 = 34. The column is computed
  // because the notice's length is not fixed here.
  const int noticeColumn = 40 - static_cast<int>(notice.size()) / 2;
  EXPECT_EQ(std::string(console::RowText(s, 7, noticeColumn, noticeColumn + notice.size() - 1)), notice);
  EXPECT_EQ(s.At(13, 19).attr, 0x07);
  EXPECT_EQ(s.At(14, 6).attr, 0x07);
  ExpectSameScreen(console::TheScreen(), before, "after closing");
}

// Closing sets the colour to white on blue whatever it was before, here 0x70, since the caller
// goes on writing in its field. The cursor returns to column 40, so Q lands there and R, after the
// second window, on column 41.
TEST_F(HelpWindowTest, WriteAfterClosingShowsWhiteOnBlue) {
  console::TextAttr(0x70);
  keys.Type("k");
  ShowFieldHelp(1);
  console::Write("Q");
  EXPECT_EQ(console::TheScreen().At(40, 12), (console::Cell{'Q', 0x1F}));
  keys.Type("k");
  console::TextAttr(0x70);
  ShowAbout();
  console::Write("R");
  EXPECT_EQ(console::TheScreen().At(41, 12), (console::Cell{'R', 0x1F}));
}

}  // namespace
}  // namespace verla::testing
