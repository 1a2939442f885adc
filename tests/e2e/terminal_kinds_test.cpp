// The form as different terminals get it, judged from the bytes the program
// sends (recorded from the tmux pane and fed to a strict terminal model),
// not from what tmux makes of them: each colour depth keeps every text apart
// from its background and every area apart from its neighbour, a locale
// without UTF-8 gets no byte a terminal takes for a control code and its
// frames through the line-drawing set, and the keys a terminal may keep for
// itself have a second way in.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "e2e/form_driver.h"
#include "e2e/tmux_harness.h"
#include "support/terminal_model.h"

namespace verla::e2e {
namespace {

using acceptance::kFieldColumn;
using acceptance::kFirstFieldRow;
using testing::kOwnColour;
using testing::kRgbColour;
using testing::ModelCell;
using testing::ModelOptions;
using testing::TerminalModel;

// Whether some row of the model holds the text.
bool Shows(const TerminalModel& t, const std::string& text) {
  for (int row = 1; row <= kPaneRows; ++row)
    if (t.Text(1, row, kPaneColumns).find(text) != std::string::npos) return true;
  return false;
}

// The screens each run goes through, and what tells that one stands.
struct Screen {
  const char* name;
  const char* shows;  // a text on it (plain ASCII, as every locale sends it)
  bool form;          // the form alone: no window over it, the cursor in the first field
};
constexpr Screen kForm{"the form", "[ F1 Help ] [ F2 About ]", true};
constexpr Screen kHelp{"F1 help", "[ VERLA v3.00  Help v1.00 ]", false};
constexpr Screen kAbout{"F2 About", " VERLA v3.00 ", false};

// The program's word that a screen is complete: it notes the bytes it has
// sent each time it waits for a key with everything drawn (SentNotes). The
// first note after the `seen` ones whose bytes, fed to a model, pass `done`
// is the screen; its bytes, or nullopt when none comes.
template <typename Done>
std::optional<std::string> WaitForNote(const TmuxSession& s, const ModelOptions& options, std::size_t& seen,
                                       Done done) {
  using namespace std::chrono;
  const auto until = steady_clock::now() + seconds(10);
  while (steady_clock::now() < until) {
    const std::vector<std::size_t> notes = s.SentNotes();
    for (; seen < notes.size(); ++seen) {
      const std::optional<std::string> bytes = s.SentBytesUpTo(notes[seen]);
      if (!bytes) return std::nullopt;
      TerminalModel t(options);
      t.Feed(*bytes);
      if (done(t)) {
        ++seen;
        return bytes;
      }
    }
    std::this_thread::sleep_for(milliseconds(5));
  }
  return std::nullopt;
}

// What the terminal shows once the program has sent everything for a screen:
// the screen's text, and for the form the cursor in its first field and no
// window over it.
std::optional<TerminalModel> WaitForScreen(const TmuxSession& s, const ModelOptions& options, const Screen& screen,
                                           std::size_t& seen) {
  const std::optional<std::string> bytes = WaitForNote(s, options, seen, [&](const TerminalModel& t) {
    const bool formAlone = t.CursorVisible() && t.CursorColumn() == kFieldColumn && t.CursorRow() == kFirstFieldRow &&
                           !Shows(t, kHelp.shows) && !Shows(t, kAbout.shows);
    return Shows(t, screen.shows) && (!screen.form || formAlone);
  });
  if (!bytes) return std::nullopt;
  TerminalModel t(options);
  t.Feed(*bytes);
  return t;
}

struct Recording {
  std::vector<TerminalModel> screens;  // the form, F1 help, F2 About
  std::string bytes;                   // everything, to the end of the run
  std::size_t beforeTheEnd = 0;        // bytes sent before the last answer
  std::optional<int> exitCode;
};

// One run: the form, its help and About windows, then Enter at every
// question to the end.
::testing::AssertionResult Record(TmuxSession& s, StartOptions options, const ModelOptions& model, Recording& r) {
  options.recordBytes = true;
  // No render while the program works: every byte it sends is then the same
  // on a loaded machine as on an idle one (the screen is drawn at each key
  // wait all the same).
  options.environment.emplace_back("VERLA_TEST_RENDER_INTERVAL_MS", "3600000");
  s.CopyDemoBoard();
  s.Start(options);
  std::size_t seen = 0;  // the program's notes looked at
  auto take = [&](const Screen& screen) -> ::testing::AssertionResult {
    std::optional<TerminalModel> t = WaitForScreen(s, model, screen, seen);
    if (!t) return ::testing::AssertionFailure() << screen.name << " never came\n" << s.Dump();
    r.screens.push_back(*t);
    return ::testing::AssertionSuccess();
  };
  if (auto ok = take(kForm); !ok) return ok;
  s.Press("F1");
  if (auto ok = take(kHelp); !ok) return ok;
  s.Type("q");
  if (!WaitForScreen(s, model, kForm, seen)) return ::testing::AssertionFailure() << "help never closed\n" << s.Dump();
  s.Press("F2");
  if (auto ok = take(kAbout); !ok) return ok;
  s.Type("q");
  if (!WaitForScreen(s, model, kForm, seen)) return ::testing::AssertionFailure() << "About never closed\n" << s.Dump();
  if (auto ok = acceptance::AnswerQuestions(s, {}, 1, 9); !ok) return ok;
  // Everything for the last question is through before the last Enter: the
  // program waits for its key with the cursor in its field.
  const std::optional<std::string> settled = WaitForNote(s, model, seen, [](const TerminalModel& t) {
    return t.CursorVisible() && t.CursorColumn() == kFieldColumn && t.CursorRow() == kFirstFieldRow + 9;
  });
  if (!settled) return ::testing::AssertionFailure() << "the last question never waited for its key\n" << s.Dump();
  r.beforeTheEnd = settled->size();
  s.Press("Enter");
  r.exitCode = s.WaitForExit();
  if (!r.exitCode) return ::testing::AssertionFailure() << "the run never ended\n" << s.Dump();
  // The last note is the one made when the terminal was given back.
  const std::vector<std::size_t> notes = s.SentNotes();
  const std::optional<std::string> all = notes.empty() ? std::nullopt : s.SentBytesUpTo(notes.back());
  if (!all) return ::testing::AssertionFailure() << "the end of the run never came through\n" << s.Dump();
  r.bytes = *all;
  return ::testing::AssertionSuccess();
}

// The PC colour a 24-bit colour of the VGA palette stands for; -1 for any
// other colour.
int PcColour(int colour) {
  static constexpr int kVga[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
                                   0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
  if ((colour & kRgbColour) == 0) return -1;
  for (int i = 0; i < 16; ++i)
    if ((colour & 0xFFFFFF) == kVga[i]) return i;
  return -1;
}

bool Blank(const ModelCell& c) { return c.glyph == U' '; }

// The colours a cell shows, its text's and its background's.
int ShownFg(const ModelCell& c) { return c.reverse ? c.bg : c.fg; }
int ShownBg(const ModelCell& c) { return c.reverse ? c.fg : c.bg; }

// Whether text in one colour stands out from a background in another. In
// the terminal's own palette light grey and white (ANSI 7 and 15) are
// near-identical in most themes, black and dark grey (0 and 8) in many dark
// ones: text on its near twin is as good as gone.
bool TextApart(int text, int background) {
  auto twin = [](int c) { return c == 15 ? 7 : c == 8 ? 0 : c; };
  return twin(text) != twin(background);
}

std::string Where(int column, int row) { return "(" + std::to_string(column) + "," + std::to_string(row) + ")"; }

// Every difference of PC colour that the reference (the 24-bit run, whose
// colours are the VGA palette's) shows is still there in `shown`: text apart
// from its background, each cell's background apart from its right and
// lower neighbours', a text's colour apart from a neighbouring text's (or at
// least in another weight).
void ExpectColourDifferencesKept(const TerminalModel& reference, const TerminalModel& shown) {
  int faults = 0;
  auto fault = [&faults]() { return ++faults <= 10; };
  for (int row = 1; row <= kPaneRows; ++row)
    for (int col = 1; col <= kPaneColumns; ++col) {
      const ModelCell& ref = reference.At(col, row);
      const ModelCell& cell = shown.At(col, row);
      ASSERT_EQ(ref.glyph, cell.glyph) << "the same glyphs in every mode, at " << Where(col, row);
      const int pcBg = PcColour(ref.bg);
      ASSERT_GE(pcBg, 0) << "a VGA background in the 24-bit run at " << Where(col, row);
      if (!Blank(ref)) {
        const int pcFg = PcColour(ref.fg);
        ASSERT_GE(pcFg, 0) << "a VGA text colour in the 24-bit run at " << Where(col, row);
        if (pcFg != pcBg && !TextApart(ShownFg(cell), ShownBg(cell)) && fault())
          ADD_FAILURE() << "text in its background's colour at " << Where(col, row) << ": PC " << pcFg << " on " << pcBg
                        << " sent as " << ShownFg(cell) << " on " << ShownBg(cell);
      }
      const std::pair<int, int> neighbours[] = {{col + 1, row}, {col, row + 1}};
      for (const auto& [nc, nr] : neighbours) {
        if (nc > kPaneColumns || nr > kPaneRows) continue;
        const ModelCell& refNext = reference.At(nc, nr);
        const ModelCell& next = shown.At(nc, nr);
        if (PcColour(refNext.bg) != pcBg && ShownBg(next) == ShownBg(cell) && fault())
          ADD_FAILURE() << "backgrounds run together between " << Where(col, row) << " and " << Where(nc, nr) << ": PC "
                        << pcBg << " and " << PcColour(refNext.bg) << " both sent as " << ShownBg(cell);
        if (!Blank(ref) && !Blank(refNext) && PcColour(refNext.fg) != PcColour(ref.fg) &&
            ShownFg(next) == ShownFg(cell) && next.bold == cell.bold && fault())
          ADD_FAILURE() << "texts run together between " << Where(col, row) << " and " << Where(nc, nr) << ": PC "
                        << PcColour(ref.fg) << " and " << PcColour(refNext.fg) << " both sent as " << ShownFg(cell);
      }
    }
}

// The end of a run: one clear in the terminal's own colours and nothing
// painted blank before it.
void ExpectOneClearAtTheEnd(const Recording& r) {
  const std::string tail = r.bytes.substr(r.beforeTheEnd);
  const std::size_t clear = tail.find("\x1b[2J");
  ASSERT_NE(clear, std::string::npos) << tail;
  EXPECT_EQ(tail.find("\x1b[2J", clear + 1), std::string::npos) << "one clear: " << tail;
  EXPECT_EQ(tail.rfind("\x1b[0m\x1b[H", clear), clear - 7) << "cleared in the terminal's own colours: " << tail;
  EXPECT_EQ(tail.find(' '), std::string::npos) << "no blank painted before it: " << tail;
}

TEST(TerminalKinds, EveryColourModeKeepsWhatThePcColoursTellApart) {
  VERLA_REQUIRE_TMUX();
  struct Mode {
    const char* name;
    StartOptions options;
    ModelOptions model;  // how the terminal it stands for erases
  };
  StartOptions trueColour;
  trueColour.colorterm = "truecolor";
  StartOptions colours256;  // xterm-256color's terminfo entry
  StartOptions colours16;
  colours16.environment = {{"VERLA_COLORS", "16"}};
  StartOptions colours8;
  colours8.term = "linux";  // terminfo: 8 colours
  StartOptions forced8;
  forced8.environment = {{"VERLA_COLORS", "8"}};
  StartOptions vt220;  // no colours in terminfo, no erasing in colour
  vt220.term = "vt220";
  // GNU screen started in kitty or alacritty: their COLORTERM passed on,
  // 24-bit colour not.
  StartOptions screen;
  screen.term = "screen";
  screen.colorterm = "truecolor";
  screen.environment = {{"STY", "4242.pts-1.host"}};
  const ModelOptions erasesInColour, erasesInOwnColours{.backgroundErase = false};
  const Mode modes[] = {
      {"24-bit (COLORTERM)", trueColour, erasesInColour}, {"256 (terminfo)", colours256, erasesInColour},
      {"16 (VERLA_COLORS)", colours16, erasesInColour},   {"8 (TERM=linux)", colours8, erasesInColour},
      {"8 (VERLA_COLORS)", forced8, erasesInColour},      {"8 (TERM=vt220)", vt220, erasesInOwnColours},
      {"8 (GNU screen)", screen, erasesInColour},
  };
  Recording reference;
  for (const Mode& m : modes) {
    SCOPED_TRACE(m.name);
    TmuxSession s;
    Recording r;
    ASSERT_TRUE(Record(s, m.options, m.model, r));
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(s.ReadFile("VERLA.SYS"), acceptance::DefaultConfigBytes());
    ExpectOneClearAtTheEnd(r);
    TerminalModel end(m.model);
    end.Feed(r.bytes);
    EXPECT_TRUE(end.Faults().empty()) << end.Faults().front();
    EXPECT_FALSE(end.MetaSendsEscape()) << "the terminal's own meta key setting given back";
    if (&m != &modes[0]) {
      EXPECT_EQ(r.bytes.find("8;2;"), std::string::npos) << "24-bit colour only in the 24-bit mode";
    }
    EXPECT_TRUE(r.screens.front().MetaSendsEscape()) << "Alt with a key as Esc and the key while the form runs";
    if (reference.screens.empty()) reference = r;  // the 24-bit run comes first
    for (std::size_t i = 0; i < r.screens.size(); ++i) {
      SCOPED_TRACE(i == 0 ? kForm.name : i == 1 ? kHelp.name : kAbout.name);
      ExpectColourDifferencesKept(reference.screens[i], r.screens[i]);
    }
  }
}

constexpr char kLatin1[] = "en_US.ISO-8859-1";

// A Latin-1 locale for the program, made with localedef in a scratch
// directory of its own (LOCPATH), since few systems have one built.
class Latin1Locale {
 public:
  Latin1Locale() : dir_(std::filesystem::temp_directory_path() / ("verla-latin1-" + std::to_string(getpid()))) {
    std::filesystem::create_directories(dir_);
    const std::string command =
        "localedef -i en_US -f ISO-8859-1 " + detail::ShellQuote((dir_ / kLatin1).string()) + " >/dev/null 2>&1";
    made_ = std::system(command.c_str()) == 0;
  }
  ~Latin1Locale() { std::filesystem::remove_all(dir_); }
  Latin1Locale(const Latin1Locale&) = delete;
  Latin1Locale& operator=(const Latin1Locale&) = delete;

  bool Made() const { return made_; }
  // Sets up the program's environment for a locale: the Latin-1 one from
  // here, any other from the system.
  void Use(StartOptions& options, const char* locale) const {
    options.locale = locale;
    if (std::string_view(locale) == kLatin1) options.environment.emplace_back("LOCPATH", dir_.string());
  }

 private:
  std::filesystem::path dir_;
  bool made_ = false;
};

// The glyphs the VT100 line-drawing set has of those the screens use (its
// lines are single; double ones are drawn single).
bool InLineDrawingSet(char32_t c) {
  return c == U'\u2500' || c == U'\u2502' || c == U'\u250C' || c == U'\u2510' || c == U'\u2514' || c == U'\u2518' ||
         c == U'\u251C' || c == U'\u2524' || c == U'\u252C' || c == U'\u2534' || c == U'\u253C' || c == U'\u2592';
}

TEST(TerminalKinds, LocalesWithoutUtf8GetNoControlBytesAndTheirFramesThroughTheLineDrawingSet) {
  VERLA_REQUIRE_TMUX();
  const Latin1Locale latin1;
  ASSERT_TRUE(latin1.Made()) << "localedef could not make a Latin-1 locale (scripts/deps.sh installs locales)";
  const struct {
    const char* locale;
    const char* term;  // xterm: ESC ( 0 and ESC ( B; linux: SO and SI
    bool latin1;       // else plain ASCII
  } cases[] = {
      {"C", "xterm-256color", false},
      {"C", "linux", false},
      {kLatin1, "xterm-256color", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.locale) + " on " + c.term);
    StartOptions utf8;
    utf8.term = c.term;
    TmuxSession referenceSession;
    Recording reference;
    ASSERT_TRUE(Record(referenceSession, utf8, {}, reference));

    StartOptions options = utf8;
    latin1.Use(options, c.locale);
    const ModelOptions model{.utf8 = false};
    TmuxSession s;
    Recording r;
    ASSERT_TRUE(Record(s, options, model, r));
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(s.ReadFile("VERLA.SYS"), acceptance::DefaultConfigBytes());
    int high = 0, c1 = 0;
    for (unsigned char b : r.bytes) {
      if (b >= 0x80) ++high;
      if (b >= 0x80 && b < 0xA0) ++c1;
    }
    EXPECT_EQ(c1, 0) << "bytes a terminal takes for C1 controls";
    if (!c.latin1) {
      EXPECT_EQ(high, 0) << "only ASCII in the C locale";
    }
    TerminalModel whole(model);
    whole.Feed(r.bytes);
    EXPECT_TRUE(whole.Faults().empty()) << whole.Faults().front();

    for (std::size_t i = 0; i < r.screens.size(); ++i) {
      SCOPED_TRACE(i == 0 ? kForm.name : i == 1 ? kHelp.name : kAbout.name);
      int lineDrawn = 0, faults = 0;
      auto fault = [&](int col, int row, const std::string& what) {
        if (++faults <= 10) ADD_FAILURE() << what << " at " << Where(col, row);
      };
      for (int row = 1; row <= kPaneRows; ++row)
        for (int col = 1; col <= kPaneColumns; ++col) {
          const ModelCell& want = reference.screens[i].At(col, row);
          const ModelCell& got = r.screens[i].At(col, row);
          const bool box = (want.glyph >= U'\u2500' && want.glyph <= U'\u257F') || want.glyph == U'\u2592';
          if (box) {
            ++lineDrawn;
            if (!got.lineDrawing) fault(col, row, "a frame or shade glyph sent outside the line-drawing set");
            if (InLineDrawingSet(want.glyph) && got.glyph != want.glyph) fault(col, row, "another line glyph");
          } else if (want.glyph < 0x80 && (got.glyph != want.glyph || got.lineDrawing)) {
            fault(col, row, "another character");
          }
          if (got.bg != want.bg || (!Blank(want) && (got.fg != want.fg || got.bold != want.bold)))
            fault(col, row, "other colours than under UTF-8");
        }
      EXPECT_GT(lineDrawn, 100) << "the frames and shades are there";
    }
  }
}

// A character typed in the locale's own codeset is read in it: a Latin-1
// e acute becomes CP437 0x82 in the record, as a UTF-8 one does, and shows
// as Latin-1 on the screen. In the C locale the same byte stands for no
// character and is dropped.
TEST(TerminalKinds, TypedCharactersAreReadInTheLocalesCodeset) {
  VERLA_REQUIRE_TMUX();
  const Latin1Locale latin1;
  ASSERT_TRUE(latin1.Made()) << "localedef could not make a Latin-1 locale (scripts/deps.sh installs locales)";
  const struct {
    const char* locale;
    const char* typed;   // then Z
    const char* record;  // the first name as VERLA.SYS holds it afterwards
    char32_t shown;      // what the terminal shows in the field's first cell
  } cases[] = {
      {"C.UTF-8", "\xC3\xA9", "\x82Zrst Name", U'\u00E9'},
      {kLatin1, "\xE9", "\x82Zrst Name", U'\u00E9'},
      {"C", "\xE9", "Zirst Name", U'Z'},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.locale);
    const ModelOptions model{.utf8 = std::string(c.locale) == "C.UTF-8"};
    TmuxSession s;
    s.CopyDemoBoard();
    StartOptions options;
    latin1.Use(options, c.locale);
    options.recordBytes = true;
    s.Start(options);
    std::size_t seen = 0;
    ASSERT_TRUE(WaitForScreen(s, model, kForm, seen)) << s.Dump();
    s.SendBytes(c.typed);
    s.Type("Z");  // the field has taken what came before it once Z stands
    const std::optional<std::string> bytes = WaitForNote(s, model, seen, [](const TerminalModel& m) {
      return m.At(kFieldColumn, kFirstFieldRow).glyph == U'Z' || m.At(kFieldColumn + 1, kFirstFieldRow).glyph == U'Z';
    });
    ASSERT_TRUE(bytes) << s.Dump();
    std::optional<TerminalModel> t(model);
    t->Feed(*bytes);
    EXPECT_TRUE(t->Faults().empty()) << t->Faults().front();
    EXPECT_EQ(t->At(kFieldColumn, kFirstFieldRow).glyph, c.shown);
    s.Press("Enter");
    ASSERT_TRUE(acceptance::AnswerQuestions(s, {}, 2, 10));
    ASSERT_EQ(s.WaitForExit(), 0) << s.Dump();
    const std::string name = c.record;
    EXPECT_EQ(s.ReadFile("VERLA.SYS").substr(1, name.size()), name);
  }
}

// Alt-1 and Alt-2, as Esc and a digit or as the digit with the eighth bit
// set, open the help and About windows as F1 and F2 do; nothing of them
// lands in the field.
TEST(TerminalKinds, AltOneAndAltTwoOpenTheWindows) {
  VERLA_REQUIRE_TMUX();
  const struct {
    const char* name;
    const char* bytes;
    Screen opens;
  } cases[] = {
      {"Esc 1",
       "\x1b"
       "1",
       kHelp},
      {"Esc 2",
       "\x1b"
       "2",
       kAbout},
      {"meta 1", "\xB1", kHelp},
      {"meta 2", "\xB2", kAbout},
  };
  TmuxSession s;
  s.CopyDemoBoard();
  s.Start();
  ASSERT_TRUE(s.WaitForCursorAt(kFieldColumn, kFirstFieldRow)) << s.Dump();
  const PaneCapture form = s.Capture();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    s.SendBytes(c.bytes);
    EXPECT_TRUE(s.WaitForText(c.opens.shows)) << s.Dump();
    s.Type("q");
    EXPECT_TRUE(s.WaitForPane([&](const PaneCapture& p) { return p == form; }))
        << "the form as it was: " << FirstDifference(form, s.Capture());
  }
  s.Type("Z");
  EXPECT_TRUE(s.WaitForTextAt(kFieldColumn, kFirstFieldRow, "Zirst Name")) << s.Dump();
}

}  // namespace
}  // namespace verla::e2e
