// What the statistics file and page are given: the bulletin's own figures
// and pages, as written (nothing worked out again), the board's texts in
// UTF-8.
#include "report/gather_facts.h"

#include <gtest/gtest.h>

#include "bulletin/bulletin_pages.h"
#include "bulletin/derived_figures.h"

namespace verla::report {
namespace {

struct NameCase {
  const char* credit;
  const char* name;
};

TEST(BoardNameOf, IsTheCreditLineUpToItsTelephoneNumber) {
  const NameCase cases[] = {
      {"Tern Harbour BBS  (555) 555-0147  14400,N,8,1", "Tern Harbour BBS"},
      {"Driftwood Caf\u00e9 BBS  telnet driftwood.example", "Driftwood Caf\u00e9 BBS"},
      {"One Space Apart (555) 555-0182", "One Space Apart (555) 555-0182"},
      {"", ""},
  };
  for (const NameCase& c : cases) EXPECT_EQ(BoardNameOf(c.credit), c.name) << c.credit;
}

TEST(PagesAsShown, EachPageInUtf8) {
  const bulletin::BulletinPages pages = {{"\xDA\xC4\xBF", "Caf\x82"}, {}, {"\xB3 x \xB3"}, {"plain"}};
  const std::vector<std::vector<std::string>> want = {
      {"\u250c\u2500\u2510", "Caf\u00e9"}, {}, {"\u2502 x \u2502"}, {"plain"}};
  EXPECT_EQ(PagesAsShown(pages), want);
}

// The figures are the bulletin's: a figure the bulletin shows differently
// from what the counts would give is shown as the bulletin has it.
TEST(GatherFacts, TakesTheBulletinsFiguresAndPagesAsWritten) {
  ActivityTallies counts{};
  counts.CallsByDay[1] = 4;
  counts.MinutesOnline = 130;
  counts.PeriodStart.Assign("03/06/94");
  counts.PeriodEnd.Assign("03/12/94");
  ConfigRecord config{};
  config.DoorCount = 2;
  config.DoorName(1).Assign("Harbour Chess");
  config.NoRipBulletin = 1;
  bulletin::Bulletin written = bulletin::MakeBulletin(config, counts, "Tern Harbour BBS  (555) 555-0147");
  ASSERT_EQ(written.figures.TotalCalls, 4);
  written.figures.HoursOfUse = 99;  // as if the bulletin had shown 99
  const StatsFacts facts = GatherFacts(config, written, 12, "Tern Harbour BBS  (555) 555-0147", "3.00", {});
  EXPECT_EQ(facts.tallies.HoursOfUse, 99);
  EXPECT_EQ(facts.tallies.TotalCalls, 4);
  EXPECT_EQ(facts.tallies.AvgMinutesPerCall, 33);
  EXPECT_EQ(facts.bulletinPages, PagesAsShown(written.pages));
  EXPECT_EQ(facts.boardName, "Tern Harbour BBS");
  EXPECT_EQ(facts.periodStart, "03/06/94");
  ASSERT_EQ(facts.doors.size(), 2u);
  EXPECT_EQ(facts.doors[0].name, "Harbour Chess");  // without the page's filling
  EXPECT_EQ(facts.doors[1].name, "");
  EXPECT_EQ(facts.log.lines, 12);
  EXPECT_EQ(facts.programVersion, "3.00");
  EXPECT_TRUE(facts.ripCommands.empty());
}

// The bulletin works its derived figures out from the counts, which it
// leaves as they are, and its pages show those figures and the door names
// filled to 25.
TEST(MakeBulletin, WorksTheDerivedFiguresOutForItsPages) {
  ActivityTallies counts{};
  counts.CallsByDay[0] = 3;
  counts.CallsByDay[6] = 2;
  counts.MinutesOnline = 125;
  ConfigRecord config{};
  config.DoorCount = 1;
  config.DoorName(1).Assign("Chess");
  const bulletin::Bulletin b = bulletin::MakeBulletin(config, counts, "Board");
  ActivityTallies want = counts;
  bulletin::SetDerivedFigures(want);
  // The five derived figures, as the bulletin's own rule gives them.
  EXPECT_EQ(b.figures.TotalCalls, 5);
  EXPECT_EQ(b.figures.HoursOfUse, 2);
  EXPECT_EQ(b.figures.AvgMinutesPerCall, 25);
  EXPECT_EQ(b.figures.BirthdatePhoneErrors, want.BirthdatePhoneErrors);
  EXPECT_EQ(b.figures.AvgLinesPerMessage, want.AvgLinesPerMessage);
  EXPECT_EQ(counts.TotalCalls, 0) << "the counts are left alone";
  ConfigRecord padded = config;
  bulletin::PadDoorNames(padded);
  EXPECT_EQ(b.pages, bulletin::PagesOf(want, padded, "Board"));
  EXPECT_EQ(config.DoorName(1).Str(), "Chess") << "the record is left alone";
}

}  // namespace
}  // namespace verla::report
