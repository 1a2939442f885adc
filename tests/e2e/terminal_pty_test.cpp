// The form on the terminals it meets, on a pseudo-terminal of the test's
// own with a job-control shell in front of the program: the terminal's
// suspend character suspends and fg draws the form again; Ctrl-C and keys
// at the "make the terminal larger" note; a terminal that cannot move its
// cursor is told so and gets nothing else; the high-contrast colours.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "e2e/pty_job.h"
#include "support/contrast.h"
#include "support/terminal_model.h"

namespace verla::e2e {
namespace {

using testing::kOwnColour;
using testing::ModelOptions;
using testing::TerminalModel;

constexpr int kFieldColumn = 32;
constexpr int kFirstNameRow = 5;
constexpr char kLegend[] = "[ F1 Help ] [ F2 About ]";
constexpr char kNote[] = "Please make this terminal at least";

TerminalModel Replay(const std::string& bytes, int columns = 80, int rows = 25) {
  ModelOptions options;
  options.columns = columns;
  options.rows = rows;
  TerminalModel t(options);
  t.Feed(bytes);
  return t;
}

// The first name as VERLA.SYS holds it: the length byte, then 15 bytes.
std::string FirstNameField(const std::string& record) { return record.substr(0, 16); }
std::string Field(const std::string& text) {
  std::string f(1, static_cast<char>(15));
  f += text;
  f.resize(16, '\0');
  return f;
}

void EnterAtEveryQuestion(PtyJob& job) {
  for (int q = 0; q < 10; ++q) job.Type("\r");
}

// Ctrl-Z in a field, as in any program: the job stops and the shell gets the
// terminal as it was; fg gives the program its own mode again and the whole
// form is drawn anew, the field as it was typed. The key reaches neither the
// field nor VERLA.SYS. With the terminal's suspend character set elsewhere
// (stty susp ^Y), that one suspends.
TEST(TerminalPty, TheSuspendCharacterSuspendsAndFgRedrawsTheForm) {
  const struct {
    const char* name;
    cc_t susp;
  } cases[] = {{"Ctrl-Z", 0x1A}, {"stty susp ^Y", 0x19}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PtyJob job(Environment{{"TERM", "xterm-256color"}});
    job.CopyDemoBoard();
    job.SetSuspendCharacter(c.susp);
    job.Start();
    ASSERT_TRUE(job.WaitForOutput(kLegend)) << job.Output();
    job.Type("Bo");
    ASSERT_TRUE(job.WaitForOutput("o"));
    job.WaitForQuiet();
    job.Type(std::string(1, static_cast<char>(c.susp)));
    ASSERT_TRUE(job.WaitForStop()) << "the program did not stop";
    job.WaitForQuiet(100);
    EXPECT_TRUE(job.SettingsAsBefore()) << "the shell has the terminal as it was while the job is stopped";
    const std::size_t atStop = job.Output().size();
    EXPECT_NE(job.Output().rfind("\x1b[0m\x1b[?25h\x1b[999;1H\r\n"), std::string::npos)
        << "colours and cursor back, the shell's line below the form";

    job.Foreground();
    ASSERT_TRUE(job.WaitForOutput(kLegend)) << "fg draws the form again: " << job.OutputSince(atStop);
    job.WaitForQuiet();
    const std::string redraw = job.OutputSince(atStop);
    ASSERT_NE(redraw.find("\x1b[2J"), std::string::npos) << "the whole screen, not only what changed";
    const TerminalModel shown = Replay(redraw.substr(redraw.find("\x1b[2J")));
    EXPECT_EQ(shown.Text(kFieldColumn, kFirstNameRow, 10), "Borst Name") << "the field as it was typed";
    EXPECT_EQ(shown.CursorColumn(), kFieldColumn + 2);
    EXPECT_EQ(job.Settings().c_lflag & (ICANON | ECHO), 0u) << "the program's own mode again";

    job.Type("b");
    EnterAtEveryQuestion(job);
    const auto code = job.WaitForExit();
    ASSERT_TRUE(code.has_value()) << job.OutputSince(atStop);
    EXPECT_EQ(*code, 0);
    EXPECT_EQ(FirstNameField(job.ReadFile("VERLA.SYS")), Field("Bobst Name")) << "the suspend character is not stored";
    EXPECT_TRUE(job.SettingsAsBefore());
  }
}

// A terminal with no suspend character (stty susp undef) has no key that
// suspends: Ctrl-Z is the character 26, as on the PC.
TEST(TerminalPty, WithoutASuspendCharacterCtrlZIsACharacter) {
  PtyJob job(Environment{{"TERM", "xterm-256color"}});
  job.CopyDemoBoard();
  job.SetSuspendCharacter(_POSIX_VDISABLE);
  job.Start();
  ASSERT_TRUE(job.WaitForOutput(kLegend)) << job.Output();
  job.Type("\x1a");
  EnterAtEveryQuestion(job);
  const auto code = job.WaitForExit();
  ASSERT_TRUE(code.has_value());
  EXPECT_EQ(*code, 0);
  EXPECT_EQ(FirstNameField(job.ReadFile("VERLA.SYS")), Field("\x1airst Name"));
}

// Ctrl-C while the note asks for a larger terminal leaves from the note:
// exit code 255, "^C" below the note, and not one byte of the form (which
// does not fit) nor of its colours; the terminal is as it was.
TEST(TerminalPty, CtrlCOnTheNoteLeavesACleanTerminal) {
  PtyJob job(Environment{{"TERM", "xterm-256color"}}, 70, 22);
  job.CopyDemoBoard();
  job.Start();
  ASSERT_TRUE(job.WaitForOutput("(now 70 x 22).")) << job.Output();
  job.WaitForQuiet();
  job.Type("\x03");
  const auto code = job.WaitForExit();
  ASSERT_TRUE(code.has_value()) << job.Output();
  EXPECT_EQ(*code, 255);
  const std::string& out = job.Output();
  for (const char* form : {"Ostra", "F1 Help", "First Name", "\xE2\x95\x90"})
    EXPECT_EQ(out.find(form), std::string::npos) << "form bytes: " << form << "\n" << out;
  EXPECT_EQ(out.find("\x1b[0;"), std::string::npos) << "no colour was selected: " << out;

  const TerminalModel t = Replay(out, 70, 22);
  EXPECT_TRUE(t.Faults().empty()) << t.Faults().front();
  EXPECT_EQ(t.Text(1, 1, 35), std::string(kNote) + " ");
  EXPECT_EQ(t.Text(1, 3, 15), "(now 70 x 22). ");
  EXPECT_EQ(t.Text(1, 4, 3), "^C ");
  EXPECT_EQ(t.CursorRow(), 5);
  EXPECT_EQ(t.CursorColumn(), 1);
  EXPECT_TRUE(t.CursorVisible());
  for (int row = 1; row <= 22; ++row)
    for (int column = 1; column <= 70; ++column) {
      const auto& cell = t.At(column, row);
      ASSERT_TRUE(cell.fg == kOwnColour && cell.bg == kOwnColour && !cell.bold && !cell.reverse)
          << "cell " << column << "," << row << " not in the terminal's own colours";
    }
  EXPECT_TRUE(job.SettingsAsBefore());
  EXPECT_FALSE(std::filesystem::exists(job.Board() / "VERLA.SYS"));
}

// Keys typed while the note shows are dropped: once the terminal is large
// enough the form is as it was, and the answers are the defaults.
TEST(TerminalPty, KeysTypedAtTheNoteAreDropped) {
  PtyJob job(Environment{{"TERM", "xterm-256color"}}, 70, 22);
  job.CopyDemoBoard();
  job.Start();
  ASSERT_TRUE(job.WaitForOutput(kNote)) << job.Output();
  ASSERT_TRUE(job.TypeAndWaitUntilRead("Bob\x1bOP"));  // three letters and F1
  job.WaitForQuiet(100);
  const std::size_t before = job.Output().size();
  job.Resize(80, 25);
  ASSERT_TRUE(job.WaitForOutput(kLegend)) << job.OutputSince(before);
  job.WaitForQuiet();
  const TerminalModel t = Replay(job.Output());
  EXPECT_EQ(t.Text(kFieldColumn, kFirstNameRow, 15), "First Name     ");
  EXPECT_EQ(job.OutputSince(before).find("Help v1.00"), std::string::npos) << "no help window";
  EnterAtEveryQuestion(job);
  const auto code = job.WaitForExit();
  ASSERT_TRUE(code.has_value());
  EXPECT_EQ(*code, 0);
  EXPECT_EQ(FirstNameField(job.ReadFile("VERLA.SYS")), Field("First Name"));
}

// TERM=dumb, or a terminal type whose terminfo entry cannot move the cursor:
// one line that says so and points at --batch, exit code 64, and nothing
// else on the terminal; the board is not touched.
TEST(TerminalPty, ATerminalWithoutCursorAddressingIsToldToUseBatch) {
  const struct {
    const char* name;
    const char* term;
    bool ownTerminfo;
  } cases[] = {{"TERM=dumb", "dumb", false}, {"terminfo without cup", "verla-nocup", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Environment env{{"TERM", c.term}};
    PtyJob probe(env);  // for its scratch directory
    if (c.ownTerminfo) {
      const std::filesystem::path source = probe.Root() / "nocup.ti";
      std::ofstream(source)
          << "verla-nocup|a printing terminal,\n\tam, cols#80,\n\tbel=^G, cr=\\r, cud1=\\n, ind=\\n,\n";
      const std::filesystem::path db = probe.Root() / "terminfo";
      const std::string tic = "tic -x -o '" + db.string() + "' '" + source.string() + "'";
      ASSERT_EQ(std::system(tic.c_str()), 0) << tic;
      env.emplace_back("TERMINFO", db.string());
    }
    PtyJob job(env);
    job.CopyDemoBoard();
    job.Start();
    const auto code = job.WaitForExit();
    ASSERT_TRUE(code.has_value());
    EXPECT_EQ(*code, 64);
    const std::string& out = job.Output();
    EXPECT_EQ(out.find('\n'), out.size() - 1) << "one line: " << out;
    EXPECT_EQ(out.find('\x1b'), std::string::npos) << "no escape code: " << out;
    EXPECT_EQ(out.rfind("verla: this terminal (TERM=" + std::string(c.term) + ") cannot show the setup form", 0), 0u)
        << out;
    EXPECT_NE(out.find("verla --batch"), std::string::npos) << out;
    EXPECT_TRUE(job.SettingsAsBefore());
    EXPECT_FALSE(std::filesystem::exists(job.Board() / "VERLA.SYS"));
  }
}

// The high-contrast colours as a terminal shows them, measured cell by cell.

using testing::Contrast;

testing::Rgb Xterm(int colour) { return testing::XtermColour(colour, testing::kRgbColour); }

// The lowest contrast of any glyph on the screen (a bold text in 8 colours
// counted both as drawn and brightened), and where it is.
struct Lowest {
  double contrast = 100;
  int column = 0, row = 0;
  std::string glyph;
};
Lowest LowestContrast(const TerminalModel& t) {
  Lowest lowest;
  for (int row = 1; row <= 25; ++row)
    for (int column = 1; column <= 80; ++column) {
      const testing::ModelCell& cell = t.At(column, row);
      if (cell.glyph == U' ') continue;
      int fg = cell.fg, bg = cell.bg;
      if (cell.reverse) std::swap(fg, bg);
      double c = 0;  // the terminal's own colours: not measurable, the lowest
      if (fg != kOwnColour && bg != kOwnColour) {
        c = Contrast(Xterm(fg), Xterm(bg));
        if (cell.bold && fg < 8) c = std::min(c, Contrast(Xterm(fg + 8), Xterm(bg)));
      }
      if (c < lowest.contrast) lowest = {c, column, row, t.Text(column, row, 1)};
    }
  return lowest;
}

bool Shows(const TerminalModel& t, const std::string& text) {
  for (int row = 1; row <= 25; ++row)
    if (t.Text(1, row, 80).find(text) != std::string::npos) return true;
  return false;
}

// The screen once the program has drawn it: the text shows, `gone` (the
// window before it, if any) does not, and no byte has come for a moment.
std::optional<TerminalModel> WaitForScreen(PtyJob& job, const char* text, const char* gone) {
  const std::int64_t until = PtyJob::NowMs() + 30000;
  while (PtyJob::NowMs() < until) {
    job.WaitForQuiet(150);
    TerminalModel t = Replay(job.Output());
    if (Shows(t, text) && (gone == nullptr || !Shows(t, gone))) return t;
  }
  return std::nullopt;
}

// The form, the help window of the first field (F1) and the About window
// (F2), each closed again with a key; Ctrl-C ends the run.
std::vector<TerminalModel> FormHelpAndAbout(const Environment& environment) {
  PtyJob job(environment);
  job.CopyDemoBoard();
  job.Start();
  std::vector<TerminalModel> screens;
  constexpr char kHelpHeading[] = "[ VERLA v3.00  Help v1.00 ]";
  const struct {
    const char* keys;
    const char* shows;
    const char* gone;
  } steps[] = {{"", kLegend, nullptr},
               {"\x1bOP", kHelpHeading, nullptr},
               {"x\x1bOQ", " VERLA v3.00 ", kHelpHeading}};  // the About window's title
  for (const auto& step : steps) {
    job.Type(step.keys);
    std::optional<TerminalModel> t = WaitForScreen(job, step.shows, step.gone);
    EXPECT_TRUE(t.has_value()) << step.shows << " never showed";
    if (!t) return screens;
    EXPECT_TRUE(t->Faults().empty()) << t->Faults().front();
    screens.push_back(*t);
  }
  job.Type("x\x03");
  EXPECT_EQ(job.WaitForExit(), 255);
  return screens;
}

// VERLA_CONTRAST=high: every glyph of the form, the help and the About
// window reads at 7:1 or more as xterm draws it, in 8 and 16 colours (xterm's
// palette), 256 colours and 24-bit colour; the screens hold the same text in
// the same cells as with the faithful colours, whose form stands at 2.3:1.
TEST(TerminalPty, HighContrastColoursReadAtSevenToOneOnEveryScreen) {
  const struct {
    const char* name;
    Environment environment;
    double faithfulForm;  // the faithful form's lowest contrast is below this
  } terminals[] = {
      // Black on light grey already: bold white would vanish where bold does
      // not brighten.
      {"8 colours (TERM=xterm)", {{"TERM", "xterm"}}, 100},
      {"16 colours", {{"TERM", "xterm"}, {"VERLA_COLORS", "16"}}, 7},  // white on dark grey, 4:1
      {"256 colours", {{"TERM", "xterm-256color"}}, 3},
      {"24-bit colour", {{"TERM", "xterm-256color"}, {"COLORTERM", "truecolor"}}, 3},
  };
  const char* const screenNames[] = {"the form", "F1 help", "F2 About"};
  for (const auto& terminal : terminals) {
    SCOPED_TRACE(terminal.name);
    Environment faithfulEnvironment = terminal.environment;
    faithfulEnvironment.emplace_back("LC_ALL", "C.UTF-8");
    Environment contrastEnvironment = faithfulEnvironment;
    contrastEnvironment.emplace_back("VERLA_CONTRAST", "high");
    const std::vector<TerminalModel> faithful = FormHelpAndAbout(faithfulEnvironment);
    const std::vector<TerminalModel> contrast = FormHelpAndAbout(contrastEnvironment);
    ASSERT_EQ(faithful.size(), 3u);
    ASSERT_EQ(contrast.size(), 3u);
    for (std::size_t i = 0; i < contrast.size(); ++i) {
      SCOPED_TRACE(screenNames[i]);
      const Lowest lowest = LowestContrast(contrast[i]);
      EXPECT_GE(lowest.contrast, 7.0) << "'" << lowest.glyph << "' at " << lowest.column << "," << lowest.row;
      for (int row = 1; row <= 25; ++row)
        EXPECT_EQ(contrast[i].Text(1, row, 80), faithful[i].Text(1, row, 80)) << "row " << row;
      EXPECT_EQ(contrast[i].CursorColumn(), faithful[i].CursorColumn());
      EXPECT_EQ(contrast[i].CursorRow(), faithful[i].CursorRow());
    }
    EXPECT_LT(LowestContrast(faithful[0]).contrast, terminal.faithfulForm) << "the faithful form, white on light grey";
  }
}

}  // namespace
}  // namespace verla::e2e
