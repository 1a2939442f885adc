/*
 * Checks the text of the four bulletin pages in memory, with nothing written to disk. The small
 * cases compare single figures and door rows with literal text. The later ones build whole pages
 * from a tallies record and a settings record, then compare the page list with the flat list of
 * lines that the file gets. Names are padded inside the settings record, so a test that needs the
 * unpadded state copies the record first.
 */
#include "bulletin/bulletin_pages.h"

#include <gtest/gtest.h>

#include <cstring>

#include "common/notice.h"

namespace verla::bulletin {
namespace {

struct FigureCase {
  std::int64_t value;
  int width;
  const char* text;
};

// The width is a minimum: 7 in 5 cells gets four blanks in front, while 123456 in 5 cells keeps
// its six digits and makes the row one cell longer.
TEST(FormatFigure, RightAlignsAndNeverCuts) {
  const FigureCase cases[] = {
      {0, 5, "    0"},     {7, 5, "    7"},       {-5, 5, "   -5"},      {12345, 5, "12345"},
      {-1234, 5, "-1234"}, {-12345, 5, "-12345"}, {123456, 5, "123456"}, {-32768, 5, "-32768"},
      {7, 2, " 7"},        {42, 2, "42"},         {100, 2, "100"},
  };
  for (const FigureCase& c : cases) EXPECT_EQ(FormatFigure(c.value, c.width), c.text) << c.value;
}

TEST(NoticeText, FillsTheCellOf34) {
  const std::string notice = NoticeText();
  ASSERT_EQ(notice.size(), 34u);
  EXPECT_EQ(notice.substr(0, std::strlen(kMakersNotice)), kMakersNotice);
  // After the notice there may be nothing but blanks; a notice of exactly 34 characters passes
  // too, since the search then starts at the end.
  EXPECT_EQ(notice.find_first_not_of(' ', std::strlen(kMakersNotice)), std::string::npos);
}

// A line break inside the credit would split its row and upset the line counts checked below.
TEST(CreditText, IsOneLine) { EXPECT_EQ(kCreditText.find_first_of("\r\n"), std::string_view::npos); }

struct DoorCase {
  int door;
  const char* name;
  std::int32_t uses;
  const char* line;  // '|' stands for the vertical 0xB3
};

// Turns readable test text into the board's bytes. Any '|' is changed, so a door name in the cases
// must not contain one.
std::string Cp437(std::string text) {
  for (char& c : text)
    if (c == '|') c = '\xB3';
  return text;
}

TEST(DoorLines, NumberInTwoNameInTwentyFive) {
  const DoorCase cases[] = {
      {1, "", 0, "| Door  1 :                              0                    |"},
      {9, "Star Ledger", 3, "| Door  9 : Star Ledger                  3                    |"},
      {10, "The Lighthouse Keeper Inn", 12, "| Door 10 : The Lighthouse Keeper Inn   12                    |"},
      {99, "Tide Tables", -4, "| Door 99 : Tide Tables                 -4                    |"},
      {42, "Chess", 123456, "| Door 42 : Chess                    123456                    |"},
  };
  for (const DoorCase& c : cases) {
    ConfigRecord config{};
    config.DoorName(c.door).Assign(c.name);
    // Padding comes first, so DoorLine is handed 25 characters even for the empty name of door 1.
    PadDoorName(config, c.door);
    const std::string line = DoorLine(c.door, config.DoorName(c.door).View(), c.uses);
    EXPECT_EQ(line, Cp437(c.line)) << c.door;
    // Five cells hold -9999 to 99999. The 123456 of door 42 needs six, so its row is 64 long and
    // just its text is compared.
    if (c.uses >= -9999 && c.uses <= 99999) {
      EXPECT_EQ(line.size(), 63u) << c.door;
    }
  }
}

TEST(DoorLines, NamesArePaddedInTheRecordOnce) {
  ActivityTallies tallies{};
  ConfigRecord config{};
  config.DoorCount = 3;
  config.DoorName(1).Assign("Chess");
  config.DoorName(2).Assign("The Lighthouse Keeper Inn");
  config.DoorName(4).Assign("Not listed");
  // Must be copied before PadDoorNames, which changes the record in place.
  const ConfigRecord unpadded = config;
  PadDoorNames(config);
  const std::vector<std::string> first = BulletinPageLines(tallies, config, kCreditText);
  // The page shows the same names whether the record was padded or not.
  EXPECT_EQ(BulletinPageLines(tallies, unpadded, kCreditText), first);
  EXPECT_EQ(config.DoorName(1).Str(), "Chess                    ");
  EXPECT_EQ(config.DoorName(2).Str(), "The Lighthouse Keeper Inn");
  EXPECT_EQ(config.DoorName(3).Str(), std::string(25, ' '));
  EXPECT_EQ(config.DoorName(4).Str(), "Not listed");  // above DoorCount: left alone
  // A second pass finds the names already filled and prints the same page.
  EXPECT_EQ(BulletinPageLines(tallies, config, kCreditText), first);
  EXPECT_EQ(config.DoorName(1).Length(), 25u);
}

TEST(DoorLines, OnlyDoorsUpToDoorCountAreListed) {
  ActivityTallies tallies{};
  tallies.DoorUse(3) = 5;
  tallies.DoorUse(4) = 8;  // counted, never printed
  for (int count : {0, 3, 99}) {
    ConfigRecord config{};
    config.DoorCount = static_cast<std::uint8_t>(count);
    const std::vector<std::string> lines = BulletinPageLines(tallies, config, kCreditText);
    // The four pages have 24, 23, 9 and 5 lines with their page codes, 61 in all; 3 doors make 64.
    EXPECT_EQ(lines.size(), 24u + 23u + 9u + 5u + count) << count;
    int doorLines = 0;
    for (const std::string& l : lines)
      if (l.rfind("\xB3 Door ", 0) == 0) ++doorLines;
    EXPECT_EQ(doorLines, count);
  }
}

// The file is the four pages in order, each between the board's page codes
// and no code inside a page, for boards with no doors, a few and all of
// them (page 4 grows with the doors).
TEST(BulletinPages, TheFileIsEveryPageBetweenItsCodes) {
  ActivityTallies tallies{};
  tallies.DoorUse(2) = 7;
  for (int count : {0, 2, 99}) {
    ConfigRecord config{};
    config.DoorCount = static_cast<std::uint8_t>(count);
    const BulletinPages pages = PagesOf(tallies, config, kCreditText);
    ASSERT_EQ(pages.size(), 4u) << count;
    const std::vector<std::string> file = FileLinesOf(pages);
    // Walks the file in step with the pages. The bounds are asserted before a read, as a short
    // file would otherwise be read past its end.
    std::size_t at = 0;
    for (const std::vector<std::string>& page : pages) {
      ASSERT_LT(at, file.size());
      EXPECT_EQ(file[at++], kPageHead) << count;
      for (const std::string& line : page) {
        EXPECT_NE(line, kPageHead);
        EXPECT_NE(line, kPageFoot);
        ASSERT_LT(at, file.size());
        EXPECT_EQ(file[at++], line) << count;
      }
      ASSERT_LT(at, file.size());
      EXPECT_EQ(file[at++], kPageFoot) << count;
    }
    // Nothing may follow the last page's closing code.
    EXPECT_EQ(at, file.size()) << count;
    EXPECT_EQ(BulletinPageLines(tallies, config, kCreditText), file) << count;
  }
}

}  // namespace
}  // namespace verla::bulletin
