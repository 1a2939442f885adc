// Whole runs of the real program in an 80 x 25 terminal, answered as a sysop
// answers the form, on every way a run goes: to its end, or to a stop.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "e2e/form_driver.h"
#include "e2e/tmux_harness.h"

namespace verla::e2e::acceptance {
namespace {

// The unit may be several bytes long, as a UTF-8 line character is, so the result has n units
// rather than n bytes. An n of 0 gives an empty string.
std::string Repeat(std::string_view unit, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += unit;
  return s;
}

// Files that appeared under the board during the run.
std::vector<std::string> NewFiles(const std::vector<std::string>& before, const std::vector<std::string>& after) {
  std::vector<std::string> added;
  // set_difference needs both lists sorted in the same order. It reports additions only: a file
  // that vanished during the run does not show up here.
  std::set_difference(after.begin(), after.end(), before.begin(), before.end(), std::back_inserter(added));
  return added;
}

// After a run that got to its end: exit 0, the screen cleared, the terminal
// as it was found.
void ExpectCompleteRun(TmuxSession& s) {
  // The exit comes first, as the checks below are about what the program leaves behind. A failed
  // ASSERT returns from this helper only, and the calling test goes on.
  const std::optional<int> code = s.WaitForExit();
  ASSERT_TRUE(code.has_value()) << s.Dump();
  EXPECT_EQ(*code, 0) << s.Dump();
  // The pane is polled until it matches, and a fresh capture is described if it does not.
  EXPECT_TRUE(s.WaitForPane([](const PaneCapture& p) { return static_cast<bool>(IsClearedScreen(p)); }))
      << IsClearedScreen(s.Capture()).message();
  EXPECT_TRUE(s.TerminalRestored());
  EXPECT_TRUE(s.CursorVisible());
}

TEST(Acceptance, EveryAnswerAtItsDefault) {
  VERLA_REQUIRE_TMUX();
  TmuxSession s;
  s.CopyDemoBoard();
  // The log and the file list are taken before the program starts, as the state to compare with
  // afterwards.
  const std::string log = s.ReadFile("WC30/ACTIVITY.001");
  const std::vector<std::string> before = BoardFiles(s);
  s.Start();
  const FormAnswers defaults;
  // Question 10 is held back so that the form can be read while it is still on the screen.
  // Question n has its field on row n + 4, so the skipped questions 7 and 9 are on rows 11 and 13.
  ASSERT_TRUE(AnswerQuestions(s, defaults, 1, 9));
  // The two skipped questions leave their notes; the last question waits.
  ASSERT_TRUE(s.WaitForCursorAt(kFieldColumn, 14)) << s.Dump();
  const PaneCapture form = s.Capture();
  EXPECT_EQ(form.Text(kFieldColumn, 11, 13), "Not using RIP") << form.Dump();
  EXPECT_EQ(form.Text(kFieldColumn, 13, 36), "Not Copying file to different drive.") << form.Dump();
  ASSERT_TRUE(AnswerQuestions(s, defaults, 10, 10));
  ExpectCompleteRun(s);

  EXPECT_EQ(s.ReadFile("VERLA.SYS"), DefaultConfigBytes());
  EXPECT_TRUE(IsWholeBulletin(s.ReadFile("WC30/BULL1.BBS")));
  EXPECT_EQ(s.ReadFile("WC30/ACTIVITY.001"), log) << "the log is only read";
  // The expected names stand in sorted order, since the vectors are compared element by element.
  EXPECT_EQ(NewFiles(before, BoardFiles(s)), (std::vector<std::string>{"VERLA.SYS", "WC30/BULL1.BBS"}))
      << "no RIP bulletin, no backup, no temporary file";
}

// A complete run with the RIP bulletin wanted on the demo board: the two
// bulletins it writes, RIP first.
struct RipRun {
  std::string rip, colour;
};
// Works on a board and session of its own, so a caller's files are not touched. It returns a
// value, which rules out ASSERT, so a failed run is recorded and the files are still read.
RipRun CompleteRipRun() {
  TmuxSession s;
  s.CopyDemoBoard();
  s.Start();
  FormAnswers a;
  a.rip = "y";
  EXPECT_TRUE(AnswerForm(s, a));
  EXPECT_EQ(s.WaitForExit(), std::optional<int>(0)) << s.Dump();
  return {s.ReadFile("WC30/BULL1.RIP"), s.ReadFile("WC30/BULL1.BBS")};
}

TEST(Acceptance, RipBulletinWanted) {
  VERLA_REQUIRE_TMUX();
  TmuxSession s;
  s.CopyDemoBoard();
  const std::vector<std::string> before = BoardFiles(s);
  s.Start();
  FormAnswers a;
  a.rip = "y";
  // Stopping after question 6 shows that a "y" there makes the form ask question 7, which the
  // default answers skip.
  ASSERT_TRUE(AnswerQuestions(s, a, 1, 6));
  // Question 7 is asked, with its default path in the field.
  ASSERT_TRUE(s.WaitForCursorAt(kFieldColumn, 11)) << s.Dump();
  EXPECT_TRUE(s.WaitForTextAt(kFieldColumn, 11, "C:\\WC30\\BULL1.RIP")) << s.Dump();
  ASSERT_TRUE(AnswerQuestions(s, a, 7, 10));
  ExpectCompleteRun(s);

  const std::string rip = s.ReadFile("WC30/BULL1.RIP");
  const std::string colour = s.ReadFile("WC30/BULL1.BBS");
  EXPECT_TRUE(IsWholeBulletin(colour));
  EXPECT_EQ(rip, RipPreambleBytes() + colour) << "the RIP bulletin is the colour bulletin after its six lines";
  // The struct keyword is needed because stat is also the name of the function called below.
  struct stat ripStat {
  }, colourStat{};
  ASSERT_EQ(stat((s.Board() / "WC30/BULL1.RIP").c_str(), &ripStat), 0);
  ASSERT_EQ(stat((s.Board() / "WC30/BULL1.BBS").c_str(), &colourStat), 0);
  // Seconds and nanoseconds become one number so that two times compare in one step: 2 s and 5 ns
  // give 2000000005.
  const auto ns = [](const timespec& t) { return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec; };
  // Equal times are accepted, since two files written close together can get the same time stamp.
  EXPECT_LE(ns(ripStat.st_mtim), ns(colourStat.st_mtim)) << "the RIP bulletin is written first";

  std::string config = DefaultConfigBytes();
  // The expected settings are the default bytes with only the changed answers patched in, so an
  // unintended change anywhere else in the file fails the comparison. The flag is inverted: 0
  // stands for yes.
  config[35] = 0;  // the RIP bulletin wanted
  PutFormField(config, 70, "C:\\WC30\\BULL1.RIP", 30);
  EXPECT_EQ(s.ReadFile("VERLA.SYS"), config);
  EXPECT_EQ(NewFiles(before, BoardFiles(s)),
            (std::vector<std::string>{"VERLA.SYS", "WC30/BULL1.BBS", "WC30/BULL1.RIP"}));
}

TEST(Acceptance, FiveDoors) {
  VERLA_REQUIRE_TMUX();
  TmuxSession s;
  // Doors 1, 3 and 5 opened once, twice and three times; door 7 is past the
  // count and is not listed.
  MakeBoard(s,
            "Sun 03/06/94 14:22 [1] - Ada Birch logged on at 14400 bps\r\n"
            "14:23 * DOOR #: 1 opened\r\n"
            "14:24 * DOOR #: 3 opened\r\n"
            "14:25 * DOOR #: 3 opened\r\n"
            "14:26 * DOOR #: 5 opened\r\n"
            "14:27 * DOOR #: 5 opened\r\n"
            "14:28 * DOOR #: 5 opened\r\n"
            "14:29 * DOOR #: 7 opened\r\n"
            "14:30 Time Logged: 8 minutes\r\n");
  s.Start();
  FormAnswers a;
  a.doors = "5";
  ASSERT_TRUE(AnswerForm(s, a));
  ExpectCompleteRun(s);

  std::string config = DefaultConfigBytes();
  // The count is stored as the number 5, not as the character typed.
  config[34] = 5;
  EXPECT_EQ(s.ReadFile("VERLA.SYS"), config);
  const std::string bulletin = s.ReadFile("WC30/BULL1.BBS");
  ASSERT_TRUE(IsWholeBulletin(bulletin));
  // Builds a row in code page 437 bytes, with 0xB3 as the upright line at both ends. The number
  // must come padded to two characters and the uses to five; the inside is then 6 + 2 + 3 + 25 + 5
  // + 20 = 61 wide, the same as the borders.
  const auto door = [](const char* number, const char* uses) {
    return "\xB3 Door " + std::string(number) + " : " + std::string(25, ' ') + uses + std::string(20, ' ') + "\xB3";
  };
  const std::vector<std::string> page4 = Page(bulletin, 4);
  ASSERT_GE(page4.size(), 4u);
  // Cuts off the two rows above the doors and the last three of the page, the first of which is
  // the lower border checked below.
  const std::vector<std::string> doorRows(page4.begin() + 2, page4.end() - 3);
  EXPECT_EQ(page4[1], "\xD5" + Repeat("\xCD", 61) + "\xB8");
  // Doors 2 and 4 were not opened but are listed with 0, as the list follows the door count and
  // not the log.
  EXPECT_EQ(doorRows, (std::vector<std::string>{door(" 1", "    1"), door(" 2", "    0"), door(" 3", "    2"),
                                                door(" 4", "    0"), door(" 5", "    3")}));
  EXPECT_EQ(page4[page4.size() - 3], "\xD4" + Repeat("\xCD", 61) + "\xBE");
}

TEST(Acceptance, BackupOnAnotherDay) {
  VERLA_REQUIRE_TMUX();
  TmuxSession s;
  s.CopyDemoBoard();  // drive A: is there: a wrong copy would succeed
  const std::string log = s.ReadFile("WC30/ACTIVITY.001");
  const std::vector<std::string> before = BoardFiles(s);
  const int today = TodayWeekday();
  // The remainder keeps the day within 0 to 6: after 6 comes 7 % 7 = 0.
  const int otherDay = (today + 1) % 7;
  s.Start();
  FormAnswers a;
  a.day = std::to_string(otherDay);
  a.deleteLog = "y";  // a copy made on the wrong day would also lose the log
  ASSERT_TRUE(AnswerQuestions(s, a, 1, 8));
  // A backup day asks for the drive (question 9), its default A: shown.
  ASSERT_TRUE(s.WaitForCursorAt(kFieldColumn, 13)) << s.Dump();
  EXPECT_TRUE(s.WaitForTextAt(kFieldColumn, 13, "A:")) << s.Dump();
  ASSERT_TRUE(AnswerQuestions(s, a, 9, 10));
  ExpectCompleteRun(s);

  std::string config = DefaultConfigBytes();
  // The day goes into the file as a number, although it was typed as a digit.
  config[36] = static_cast<char>(otherDay);
  // Inverted like the RIP flag: 0 is the "y" typed above.
  config[37] = 0;  // delete the log after a backup
  config[38] = 1;  // drive A:
  EXPECT_EQ(s.ReadFile("VERLA.SYS"), config);
  // The log must survive even though its deletion was asked for, because that goes with a backup
  // and none is due today.
  EXPECT_EQ(s.ReadFile("WC30/ACTIVITY.001"), log);
  EXPECT_EQ(NewFiles(before, BoardFiles(s)), (std::vector<std::string>{"VERLA.SYS", "WC30/BULL1.BBS"}))
      << "no backup copy on drive A: or anywhere";
}

// Runs that stop on a failed file operation: the error line on the screen,
// the error number as exit code, what the run left on disk.
TEST(Acceptance, RunsThatStop) {
  VERLA_REQUIRE_TMUX();
  const std::string oldBulletin = "old bulletin, from the run before\r\n";
  // Each case prepares the board before the start and looks at the screen and the files after the
  // exit. The code is expected twice, in the error line and as the exit status.
  struct Case {
    const char* name;
    std::function<void(TmuxSession&)> setUp;
    FormAnswers answers;
    int code;
    std::function<void(TmuxSession&, const PaneCapture&)> check;
  } cases[] = {
      {"missing log",
       [&](TmuxSession& s) {
         // No log text is passed, so the run fails when it comes to open the log.
         MakeBoard(s, nullptr);
         s.WriteFile("WC30/BULL1.BBS", oldBulletin);
       },
       {},
       2,
       [&](TmuxSession& s, const PaneCapture& pane) {
         EXPECT_EQ(pane.Text(1, 1, 14), "   Ostra v3.00") << pane.Dump();
         EXPECT_EQ(pane.Text(4, 2, 74), Repeat("\xE2\x94\x80", 74)) << pane.Dump();
         // regex_match has to cover the whole row, so the pattern ends with the blanks that fill
         // it. The address is checked for its form only.
         EXPECT_TRUE(std::regex_match(pane.Row(3), std::regex("Runtime error 002 at [0-9A-F]{4}:[0-9A-F]{4}\\. *")))
             << pane.Dump();
         EXPECT_EQ(s.ReadFile("VERLA.SYS"), DefaultConfigBytes()) << "written before the log is read";
         EXPECT_EQ(s.ReadFile("WC30/BULL1.BBS"), oldBulletin) << "no bulletin written";
         EXPECT_FALSE(s.Exists("WC30/BULL1.RIP"));
       }},
      {"read-only VERLA.SYS",
       [&](TmuxSession& s) {
         s.CopyDemoBoard();
         s.WriteFile("VERLA.SYS", "edited by hand");
         // The write protection comes after the text is in place. That text is unlike any saved
         // settings, so the check can tell whether the file was replaced.
         chmod((s.Board() / "VERLA.SYS").c_str(), 0444);
       },
       {},
       5,
       [&](TmuxSession& s, const PaneCapture& pane) {
         // The setup screen stays: title, key legend, prompts and fields,
         // two rows higher, as the line that says what failed and then the
         // shell's prompt come below its last row.
         EXPECT_EQ(pane.Text(4, 1, 11), "Verla v3.00") << pane.Dump();
         EXPECT_EQ(pane.Text(3, 22, 24), "[ F1 Help ] [ F2 About ]") << pane.Dump();
         EXPECT_EQ(pane.Text(4, 3, 26), "Your First Name          :") << pane.Dump();
         // This field is on row 9 of the form, and the two lines below the form have pushed it up
         // to row 7.
         EXPECT_EQ(pane.Text(kFieldColumn, 7, 20), "C:\\WC30\\ACTIVITY.001") << pane.Dump();
         EXPECT_EQ(pane.At(4, 3).bg, 248) << "light grey, as the form draws it (256 colours)";
         EXPECT_TRUE(
             pane.Row(24).starts_with("verla: cannot create the settings file VERLA.SYS (./VERLA.SYS): "
                                      "access denied"))
             << pane.Dump();
         EXPECT_EQ(s.CursorRow(), 25);
         EXPECT_EQ(s.ReadFile("VERLA.SYS"), "edited by hand");
         // The settings are saved before any bulletin is written, so a failed save leaves none.
         EXPECT_FALSE(s.Exists("WC30/BULL1.BBS"));
       }},
      {"RIP bulletin in a missing directory",
       [&](TmuxSession& s) {
         s.CopyDemoBoard();
         // An older colour bulletin is put there so that the check can tell "left alone" from
         // "written again".
         s.WriteFile("WC30/BULL1.BBS", oldBulletin);
       },
       {.rip = "y", .ripPath = "C:\\NODIR\\BULL1.RIP"},
       3,
       [&](TmuxSession& s, const PaneCapture&) {
         EXPECT_EQ(s.ReadFile("WC30/BULL1.BBS"), oldBulletin) << "the colour bulletin is written after the RIP one";
         EXPECT_FALSE(s.Exists("NODIR"));
       }},
      {"colour bulletin in a missing directory",
       [&](TmuxSession& s) { s.CopyDemoBoard(); },
       {.rip = "y", .colourPath = "C:\\NODIR\\BULL1.BBS"},
       3,
       [&](TmuxSession& s, const PaneCapture&) {
         // A second, complete run on its own board supplies the bytes that the RIP bulletin should
         // have.
         const RipRun complete = CompleteRipRun();
         // Checked first, so that a reference run that went wrong shows up as such and not only as
         // a difference in the next line.
         EXPECT_TRUE(IsWholeBulletin(complete.colour));
         EXPECT_EQ(s.ReadFile("WC30/BULL1.RIP"), complete.rip) << "the RIP bulletin, written first, is whole";
         // The default path must stay empty too: the failed bulletin is not written there instead.
         EXPECT_FALSE(s.Exists("WC30/BULL1.BBS"));
         EXPECT_FALSE(s.Exists("NODIR"));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new session for each case, so no files or screen contents carry over.
    TmuxSession s;
    c.setUp(s);
    s.Start();
    ASSERT_TRUE(AnswerForm(s, c.answers));
    char errorLine[32];
    // The code is padded to three digits, 2 becoming "002", and the text stops before the address,
    // which is not fixed here.
    std::snprintf(errorLine, sizeof errorLine, "Runtime error %03d at ", c.code);
    EXPECT_TRUE(s.WaitForText(errorLine)) << s.Dump();
    const std::optional<int> code = s.WaitForExit();
    // This ends the whole test, so the cases after a run that hangs are not tried.
    ASSERT_TRUE(code.has_value()) << s.Dump();
    EXPECT_EQ(*code, c.code);
    c.check(s, s.Capture());
    EXPECT_TRUE(s.TerminalRestored());
    EXPECT_TRUE(s.CursorVisible());
    const std::vector<std::string> files = BoardFiles(s);
    EXPECT_TRUE(std::none_of(files.begin(), files.end(), [](const std::string& f) {
      return f.find(".verla-") != std::string::npos;  // how a replacement's temporary file is named
    })) << "no temporary file left";
  }
}

TEST(Acceptance, CtrlCDuringTheForm) {
  VERLA_REQUIRE_TMUX();
  TmuxSession s;
  s.CopyDemoBoard();
  s.Start();
  ASSERT_TRUE(AnswerQuestions(s, FormAnswers{}, 1, 2));
  // Question 3, the RIP path on row 7, must be waiting before the key is sent; otherwise the place
  // where "^C" appears would not be certain.
  ASSERT_TRUE(s.WaitForCursorAt(kFieldColumn, 7)) << s.Dump();
  s.Press("C-c");
  EXPECT_TRUE(s.WaitForText("^C")) << s.Dump();
  const std::optional<int> code = s.WaitForExit();
  ASSERT_TRUE(code.has_value()) << s.Dump();
  // A break ends the run with 255, which sets it apart from the file errors above with their small
  // codes.
  EXPECT_EQ(*code, 255);
  const PaneCapture pane = s.Capture();
  // The screen stands one row higher: the shell's prompt comes below it.
  EXPECT_EQ(pane.Text(kFieldColumn, 6, 2), "^C") << "at the cursor, in the RIP field\n" << pane.Dump();
  EXPECT_EQ(pane.Text(4, 2, 11), "Verla v3.00") << "no final clear screen\n" << pane.Dump();
  EXPECT_EQ(s.CursorRow(), 25);
  EXPECT_FALSE(s.Exists("VERLA.SYS")) << "the run ended before the save";
  EXPECT_FALSE(s.Exists("WC30/BULL1.BBS"));
  EXPECT_TRUE(s.TerminalRestored());
  EXPECT_TRUE(s.CursorVisible());
}

TEST(Acceptance, TerminalResizedBelowTheScreenAndBack) {
  VERLA_REQUIRE_TMUX();
  TmuxSession s;
  s.CopyDemoBoard();
  s.Start();
  FormAnswers a;
  a.firstName = "Tobias";
  ASSERT_TRUE(AnswerQuestions(s, a, 1, 3));
  // The capture is taken only once question 4 waits on row 8, so it holds a settled form to
  // compare with later.
  ASSERT_TRUE(s.WaitForCursorAt(kFieldColumn, 8)) << s.Dump();
  const PaneCapture form = s.Capture();

  // Both sides are now below the 80 x 25 the form needs, and the notice has to name the new size.
  s.Resize(60, 20);
  EXPECT_TRUE(s.WaitForText("Please make this terminal at least")) << s.Dump();
  EXPECT_TRUE(s.WaitForText("(now 60 x 20).")) << s.Dump();
  s.Resize(kPaneColumns, kPaneRows);
  // The whole pane is compared, not just some of its text, so remains of the notice would also
  // fail here.
  EXPECT_TRUE(s.WaitForPane([&](const PaneCapture& p) { return p == form; }))
      << "the form comes back as it was: " << FirstDifference(form, s.Capture()) << "\nbefore:\n"
      << form.Dump() << "after:\n"
      << s.Dump();
  EXPECT_TRUE(s.WaitForCursorAt(kFieldColumn, 8)) << "the cursor back in the door-count field";

  // Going on from question 4 shows that the answers given before the resize were kept; the saved
  // settings below confirm it.
  ASSERT_TRUE(AnswerQuestions(s, a, 4, 10));
  ExpectCompleteRun(s);
  std::string config = DefaultConfigBytes();
  // Typing replaces characters in place: the six letters of "Tobias" cover "First " and leave
  // "Name" standing.
  PutFormField(config, 0, "TobiasName", 15);  // typed over "First Name"
  EXPECT_EQ(s.ReadFile("VERLA.SYS"), config);
  EXPECT_TRUE(IsWholeBulletin(s.ReadFile("WC30/BULL1.BBS")));
}

}  // namespace
}  // namespace verla::e2e::acceptance
