/*
 * Runs the setup form against scripted keys and checks what it paints, the VERLA.SYS record it
 * saves and the exit code when saving fails. A test queues its keys, then RunForm draws the screen
 * and asks the questions, and the checks read the screen, the file or gConfig afterwards. The keys
 * must be queued before the form runs, and an empty queue at the end shows that the questions
 * asked took them all.
 */
#include "setup/setup_form.h"

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/notice.h"
#include "file/file_ops.h"
#include "records/config_record.h"
#include "setup/setup_test_support.h"

namespace verla::testing {
namespace {

using namespace std::string_literals;
using console::Cell;

class SetupFormTest : public SetupFixture {
 protected:
  // As the run sequence leaves the screen before the form.
  void SetUp() override {
    // The base fixture puts the scripted keys in as the console's backend, so it runs before the
    // console calls below. Background 0 and colour 15 then give attribute 0x0F, which the frame
    // test expects to survive in columns 1 and 80.
    SetupFixture::SetUp();
    console::InitWindows();
    console::TextBackground(0);
    console::TextColor(15);
    console::ClrScr();
  }

  // One entry per question asked: its keys.
  void Answer(const std::vector<std::string>& perQuestion) {
    for (const std::string& k : perQuestion) keys.Type(k);
  }

  void RunForm() {
    DrawSetupScreen();
    RunSetupForm();
  }

  // Columns count from 1 and both ends are included, so columns 4 to 29 give 26 characters. The
  // result may hold NULs, which is why expected texts with NULs carry the s suffix.
  static std::string Row(int row, int from, int to) {
    return std::string(console::RowText(console::TheScreen(), row, from, to));
  }
};

const std::string E = kEnterKey;

TEST_F(SetupFormTest, DrawSetupScreenPaintsFrameTitleRuleAndLegend) {
  DrawSetupScreen();
  const auto& s = console::TheScreen();
  for (int row = 1; row <= 25; ++row) {
    EXPECT_EQ(s.At(1, row), (Cell{' ', 0x0F})) << row;
    EXPECT_EQ(s.At(80, row), (Cell{' ', 0x0F})) << row;
    EXPECT_EQ(s.At(2, row), (Cell{177, 0x7F})) << row;
    EXPECT_EQ(s.At(79, row), (Cell{177, 0x7F})) << row;
  }
  for (int col = 2; col <= 79; ++col) {
    EXPECT_EQ(s.At(col, 1), (Cell{177, 0x7F})) << col;
    EXPECT_EQ(s.At(col, 25), (Cell{177, 0x7F})) << col;
  }
  for (int row = 2; row <= 24; ++row)
    for (int col = 3; col <= 78; ++col) ASSERT_EQ(s.At(col, row).attr, 0x7F) << col << "," << row;

  const std::string title = "Verla v3.00  "s + kMakersNotice;
  EXPECT_EQ(Row(3, 3, 3 + title.size()), " " + title);
  EXPECT_EQ(Row(3, 4 + title.size(), 78), std::string(75 - title.size(), ' '));
  EXPECT_EQ(Row(4, 3, 78), " " + std::string(74, '\xC4') + " ");
  EXPECT_EQ(Row(24, 3, 78), "[ F1 Help ] [ F2 About ]" + std::string(52, ' '));
  for (int row : {2, 5, 12, 23}) EXPECT_EQ(Row(row, 3, 78), std::string(76, ' ')) << row;
  // The legend is 24 characters from column 3, so the cursor rests just behind it at 3 + 24 = 27.
  EXPECT_EQ(s.cursorColumn, 27);
  EXPECT_EQ(s.cursorRow, 24);
}

TEST_F(SetupFormTest, EnterAtEveryQuestionWritesTheDefaultRecord) {
  WriteFile("VERLA.SYS", std::string(5000, 'z'));  // replaced whatever its size
  // Eight answers, not ten: with RIP left at N and the backup day at never, the RIP path and the
  // drive are not asked.
  Answer({E, E, E, E, E, E, E, E});
  RunForm();
  EXPECT_TRUE(keys.keys.empty());

  std::string expected(kConfigRecordSize, '\0');
  // A text field is a length byte and then the text. The length is the field's full width, 15 or
  // 30, not that of the text, and the bytes behind the text stay NUL.
  const auto put = [&](std::size_t offset, int length, const std::string& text) {
    expected[offset] = static_cast<char>(length);
    expected.replace(offset + 1, text.size(), text);
  };
  put(0, 15, "First Name");
  put(16, 15, "Last Name");
  // Without the s suffix this text would end at its first NUL, and the replace would take out
  // seven bytes and shift all that follows.
  expected.replace(32, 7, "\0\0\0\1\7\1\0"s);
  put(39, 30, "C:\\WC30\\ACTIVITY.001");
  put(101, 30, "C:\\WC30\\BULL1.BBS");
  EXPECT_EQ(ReadFile("VERLA.SYS"), expected);

  // Prompts at column 4, answered fields white on blue, the two notes.
  EXPECT_EQ(Row(5, 4, 29), "Your First Name          :");
  EXPECT_EQ(Row(14, 4, 29), "Delete The log   (y/N)   :");
  EXPECT_EQ(Row(5, 32, 46), "First Name\0\0\0\0\0"s);
  EXPECT_EQ(console::TheScreen().At(46, 5).attr, 0x1F);
  EXPECT_EQ(console::TheScreen().At(47, 5).attr, 0x7F);
  EXPECT_EQ(Row(11, 32, 45), "Not using RIP ");
  EXPECT_EQ(Row(13, 32, 68), "Not Copying file to different drive. ");
  EXPECT_EQ(console::TheScreen().At(32, 11).attr, 0x7F);
  EXPECT_EQ(console::TheScreen().At(32, 13).attr, 0x7F);
  EXPECT_EQ(Row(14, 32, 33), "N ");
  EXPECT_EQ(console::TheScreen().At(32, 14).attr, 0x1F);
  EXPECT_EQ(console::TheScreen().attr, 0x7F);
}

// The defaults are what Enter at every question saves, so a scenario names only its keys and what
// they change.
struct Scenario {
  const char* name;
  std::vector<std::string> keys;  // per question asked
  std::string firstName = "First Name\0\0\0\0\0"s;
  int noRip = 1;
  int doors = 0;
  int day = 7;
  int drive = 0;
  int keepLog = 1;
  std::string ripPath;
  const char* row11 = "Not using RIP";
  const char* row13 = "Not Copying file to different drive.";
};

TEST_F(SetupFormTest, AnswersBecomeTheRecord) {
  const Scenario scenarios[] = {
      {.name = "Esc at every question",
       .keys = {kEscKey, kEscKey, kEscKey, kEscKey, kEscKey, kEscKey, kEscKey, kEscKey}},
      {.name = "Bob over the first name",
       .keys = {"Bob" + E, E, E, E, E, E, E, E},
       .firstName = "Bobst Name\0\0\0\0\0"s},
      {.name = "RIP wanted asks for its bulletin",
       .keys = {E, E, "y" + E, E, E, E, E, E, E},
       .noRip = 0,
       .ripPath = "C:\\WC30\\BULL1.RIP" + std::string(13, '\0'),
       .row11 = "C:\\WC30\\BULL1.RIP"},
      {.name = "RIP Y with an edited path",
       .keys = {E, E, "Y" + E, E, E, E, "D:\\X.BBB" + E, E, E},
       .noRip = 0,
       .ripPath = "D:\\X.BBBBULL1.RIP" + std::string(13, '\0'),
       .row11 = "D:\\X.BBBBULL1.RIP"},
      {.name = "RIP n", .keys = {E, E, "n" + E, E, E, E, E, E}},
      {.name = "RIP blanked", .keys = {E, E, kBackspaceKey + E, E, E, E, E, E}},
      {.name = "twelve doors", .keys = {E, E, E, "12" + E, E, E, E, E}, .doors = 12},
      {.name = "seven and a space", .keys = {E, E, E, "7 " + E, E, E, E, E}, .doors = 7},
      {.name = "space and seven", .keys = {E, E, E, " 7" + E, E, E, E, E}, .doors = 0},
      {.name = "lone x", .keys = {E, E, E, "x" + E, E, E, E, E}, .doors = 0},
      {.name = "seven and x", .keys = {E, E, E, "7x" + E, E, E, E, E}, .doors = 0},
      {.name = "hex A", .keys = {E, E, E, "$A" + E, E, E, E, E}, .doors = 10},
      {.name = "hex a", .keys = {E, E, E, "$a" + E, E, E, E, E}, .doors = 10},
      {.name = "plus five", .keys = {E, E, E, "+5" + E, E, E, E, E}, .doors = 5},
      {.name = "minus one", .keys = {E, E, E, "-1" + E, E, E, E, E}, .doors = 0},
      {.name = "Wednesday to b:, delete",
       .keys = {E, E, E, E, E, E, "3" + E, "b" + E, "y" + E},
       .day = 3,
       .drive = 2,
       .keepLog = 0,
       .row13 = "b:"},
      {.name = "Sunday to A:, always",
       .keys = {E, E, E, E, E, E, "0" + E, E, "A" + E},
       .day = 0,
       .drive = 1,
       .keepLog = 1,
       .row13 = "A:"},
      {.name = "Saturday to C:",
       .keys = {E, E, E, E, E, E, "6" + E, "C" + E, "Y" + E},
       .day = 6,
       .drive = 0,
       .keepLog = 0,
       .row13 = "C:"},
      {.name = "day 8 is never", .keys = {E, E, E, E, E, E, "8" + E, E}},
      {.name = "day x is never", .keys = {E, E, E, E, E, E, "x" + E, E}},
      {.name = "day space is never", .keys = {E, E, E, E, E, E, " " + E, E}},
      {.name = "delete N keeps", .keys = {E, E, E, E, E, E, E, "N" + E}},
  };
  for (const Scenario& sc : scenarios) {
    SCOPED_TRACE(sc.name);
    // The scenarios share one gConfig, so it is zeroed each time; otherwise the RIP path of one
    // would still be there for a later one that expects none. The screen attribute is reset as
    // well, since a finished form leaves it at 0x7F.
    std::memset(static_cast<void*>(&gConfig), 0, sizeof gConfig);
    console::TheScreen().attr = 0x0F;
    keys.keys.clear();
    Answer(sc.keys);
    ASSERT_EQ(VERLA_STOP_CODE(RunForm()), -1);
    EXPECT_TRUE(keys.keys.empty()) << "every question asked took its keys";
    LoadConfig();
    EXPECT_EQ(gConfig.FirstName.Str(), sc.firstName);
    EXPECT_EQ(gConfig.NoRipBulletin, sc.noRip);
    EXPECT_EQ(gConfig.DoorCount, sc.doors);
    EXPECT_EQ(gConfig.BackupDay, sc.day);
    EXPECT_EQ(gConfig.BackupDrive, sc.drive);
    EXPECT_EQ(gConfig.KeepLog, sc.keepLog);
    EXPECT_EQ(gConfig.RipBulletinPath.Str(), sc.ripPath);
    // Str() goes by the length byte, so an empty result could hide text behind it. The raw compare
    // wants the length byte and all 30 text bytes zero.
    if (sc.ripPath.empty()) {
      EXPECT_EQ(std::string(31, '\0'), std::string(reinterpret_cast<const char*>(&gConfig.RipBulletinPath), 31));
    }
    const std::string row11 = sc.row11, row13 = sc.row13;
    EXPECT_EQ(Row(11, 32, 31 + row11.size()), row11);
    EXPECT_EQ(Row(13, 32, 31 + row13.size()), row13);
  }
}

// F1 and F2 in every field: the window shows over the form and leaves it
// exactly as it was, cells and cursor, and its key never reaches the field.
TEST_F(SetupFormTest, WindowsGiveTheFormBackUnchanged) {
  const std::vector<std::string> closers = {"k", kLeftKey, kF2Key, kEscKey, kEnterKey};
  // RIP wanted and a backup day, so all ten questions are asked.
  const std::vector<std::string> answers = {"Bob", "", "y", "12", "", "", "", "3", "b", "y"};
  std::vector<std::pair<std::size_t, std::size_t>> windows;  // key index of F1/F2, of the next key
  std::size_t index = 0;
  // Counts the bytes queued so far. The backend saves one screen per byte read, so a byte's index
  // here is also the index in atRead of the screen it was read on.
  const auto add = [&](const std::string& k) {
    keys.Type(k);
    index += k.size();
  };
  for (std::size_t q = 0; q < answers.size(); ++q) {
    add(answers[q]);
    for (const std::string& window : {kF1Key, kF2Key}) {
      const std::size_t at = index;
      add(window);
      // Each question moves on one closer and F2 is one ahead of F1, so over ten questions each
      // closer shuts each window twice.
      add(closers[(q + (window == kF2Key)) % closers.size()]);
      windows.emplace_back(at, index);
    }
    add(E);
  }
  RunForm();
  EXPECT_TRUE(keys.keys.empty());
  ASSERT_EQ(keys.atRead.size(), index);
  for (const auto& [before, after] : windows) {
    // F1 and F2 arrive as two bytes, 0 and a scan code, so before + 2 is the read made inside the
    // window. Without the window the cell checked below would show the N of "Your First Name".
    const console::Screen& open = keys.atRead[before + 2];  // waiting for the window's key
    EXPECT_EQ(open.At(15, 5).ch, 213);
    ExpectSameScreen(keys.atRead[after], keys.atRead[before], "key " + std::to_string(before));
  }
  EXPECT_EQ(gConfig.FirstName.Str(), "Bobst Name\0\0\0\0\0"s);
  EXPECT_EQ(gConfig.NoRipBulletin, 0);
  EXPECT_EQ(gConfig.DoorCount, 12);
  EXPECT_EQ(gConfig.BackupDay, 3);
  EXPECT_EQ(gConfig.BackupDrive, 2);
  EXPECT_EQ(gConfig.KeepLog, 0);
  EXPECT_EQ(gConfig.RipBulletinPath.Str(), "C:\\WC30\\BULL1.RIP" + std::string(13, '\0'));
}

TEST_F(SetupFormTest, FailedSaveStopsWithTheSetupScreenShown) {
  struct Case {
    const char* name;
    void (*prepare)(SetupFormTest&);
    int exitCode;
  } const cases[] = {
      {"a directory in the way", [](SetupFormTest&) { std::filesystem::create_directory("VERLA.SYS"); }, 5},
      {"create refused",
       [](SetupFormTest&) {
         file::InjectFault({file::Op::Create, 1, 5});
       },
       5},
      {"disk full",
       [](SetupFormTest&) {
         file::InjectFault({file::Op::WriteBlock, 1, 0, true});
       },
       101},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The leftovers of the last row are cleared before prepare runs; the other way round, the
    // directory or fault it sets up would be removed again.
    std::filesystem::remove_all("VERLA.SYS");
    file::ClearFaults();
    keys.keys.clear();
    c.prepare(*this);
    Answer({E, E, E, E, E, E, E, E});
    EXPECT_EQ(VERLA_STOP_CODE(RunForm()), c.exitCode);
    EXPECT_TRUE(keys.keys.empty());
    EXPECT_EQ(Row(3, 4, 14), "Verla v3.00");
    EXPECT_EQ(Row(5, 4, 29), "Your First Name          :");
  }
}

TEST_F(SetupFormTest, ReadOnlyConfigFileGivesExitCodeFive) {
  WriteFile("VERLA.SYS", "old");
  std::filesystem::permissions("VERLA.SYS", std::filesystem::perms::owner_read);
  Answer({E, E, E, E, E, E, E, E});
  EXPECT_EQ(VERLA_STOP_CODE(RunForm()), 5);
  // Owner read is the one permission left, so the test can still read the file and see the old
  // text intact.
  EXPECT_EQ(ReadFile("VERLA.SYS"), "old");
  EXPECT_EQ(Row(3, 4, 14), "Verla v3.00");
}

}  // namespace
}  // namespace verla::testing
