// Makes the raw material of the README's pictures with the program's own
// code, in-process: the setup form driven by scripted keys, the help window
// of the backup-day field over it, and the four pages of a bulletin written
// from a week of figures. Screens are written as code-page-437 ANSI art
// (.ans), bulletin pages as the bulletin's own text, one file per page.
//
//   screen_shots OUTDIR
//
// OUTDIR gets setup-screen.ans, help-window.ans and bulletin-page-1.txt to
// bulletin-page-4.txt. The form and the bulletin writer work in a scratch
// board directory inside OUTDIR (board/), as they would in a sysop's.
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "bulletin/bulletin_writer.h"
#include "console/console.h"
#include "console/window_kit.h"
#include "failure/runtime_error.h"
#include "records/activity_tallies.h"
#include "records/board_file.h"
#include "records/config_record.h"
#include "setup/setup_form.h"
#include "stop/stop.h"
#include "stop/stop_testing.h"

namespace {

using verla::console::Cell;
using verla::console::Screen;
namespace fs = std::filesystem;

constexpr int kOutOfKeys = 99;
constexpr int kEnter = 13;
constexpr int kEsc = 27;

struct Stopped {
  int exitCode;
};
void ThrowStop(int code) { throw Stopped{code}; }

// Keys from a script; a shot is a copy of the grid taken when the form asks
// for the key at a marked place of the script, i.e. with everything before
// that key drawn and nothing after it.
class ScriptedBackend : public verla::console::Backend {
 public:
  void Type(std::string_view text) {
    for (char c : text) keys_.push_back(static_cast<unsigned char>(c));
  }
  void Key(int k) { keys_.push_back(k); }
  void Scan(int code) {
    keys_.push_back(0);
    keys_.push_back(code);
  }
  // The grid as it is when the next key of the script is read.
  void ShotHere(const std::string& name) { marks_[reads_ + keys_.size()] = name; }

  int ReadByte(const Screen& s) override {
    if (auto it = marks_.find(reads_); it != marks_.end()) shots_[it->second] = s;
    if (keys_.empty()) verla::stop::StopRun(kOutOfKeys);
    ++reads_;
    const int k = keys_.front();
    keys_.pop_front();
    return k;
  }
  void DiscardKeys() override { keys_.clear(); }

  const Screen* Shot(const std::string& name) const {
    auto it = shots_.find(name);
    return it == shots_.end() ? nullptr : &it->second;
  }

 private:
  std::deque<int> keys_;
  std::size_t reads_ = 0;
  std::map<std::size_t, std::string> marks_;
  std::map<std::string, Screen> shots_;
};

// PC colour numbers (blue 1, green 2, cyan 3, red 4, ...) in ANSI order
// (red 1, green 2, yellow 3, blue 4, ...).
constexpr int kAnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

std::string Sgr(std::uint8_t attr) {
  std::string s = "\x1b[0";
  if (attr & 0x08) s += ";1";  // bright foreground
  if (attr & 0x80) s += ";5";  // blink
  s += ";3" + std::to_string(kAnsiColour[attr & 0x07]);
  s += ";4" + std::to_string(kAnsiColour[(attr >> 4) & 0x07]);
  return s + "m";
}

// Bytes that an ANSI renderer acts on instead of drawing them. On the PC
// screen a NUL cell is blank, as is any of these where a field holds one.
bool IsRendererControl(std::uint8_t ch) {
  return ch == 0 || ch == 8 || ch == 9 || ch == 10 || ch == 13 || ch == 26 || ch == 27;
}

// The grid as ANSI art: 25 rows of 80 cells, a colour change only where the
// attribute changes. No line ends: ANSI renderers (ansilove among them) move
// to the next row once the 80th column is written, so a CR LF after a full
// row would leave an empty row behind it; a terminal 80 columns wide wraps
// the same way.
std::string AnsiArt(const Screen& s) {
  std::string out;
  std::optional<std::uint8_t> attr;
  for (int row = 1; row <= verla::console::kRows; ++row) {
    for (int column = 1; column <= verla::console::kColumns; ++column) {
      const Cell& c = s.At(column, row);
      if (attr != c.attr) {
        out += Sgr(c.attr);
        attr = c.attr;
      }
      out += static_cast<char>(IsRendererControl(c.ch) ? ' ' : c.ch);
    }
  }
  return out + "\x1b[0m";
}

void WriteBytes(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) {
    std::fprintf(stderr, "screen_shots: cannot write %s\n", path.c_str());
    std::exit(1);
  }
}

std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "screen_shots: cannot read %s\n", path.c_str());
    std::exit(1);
  }
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The form as a sysop fills it in: names typed over the defaults (spaces
// blank what is left of them), no RIP bulletin, five doors, the default
// paths, a look at the help of the backup day, Friday, drive A:, keep the log.
void ScriptTheForm(ScriptedBackend& keys) {
  keys.Type("Tobias    ");  // over "First Name"
  keys.Key(kEnter);
  keys.Type("Ferrow   ");  // over "Last Name"
  keys.Key(kEnter);
  keys.Key(kEnter);  // RIP: N
  keys.Type("5");
  keys.Key(kEnter);
  keys.Key(kEnter);  // activity log
  keys.Key(kEnter);  // colour bulletin
  keys.Scan(verla::console::kScanF1);
  keys.ShotHere("help-window");
  keys.Key(kEsc);  // closes the help
  keys.Type("5");
  keys.Key(kEnter);
  keys.Key(kEnter);  // drive A:
  keys.ShotHere("setup-screen");
  keys.Key(kEnter);  // keep the log
}

// A week on a small board: 5 to 11 March 1994.
void FillTallies(verla::ActivityTallies& t) {
  t = verla::ActivityTallies{};
  const std::int32_t byDay[7] = {41, 27, 30, 24, 33, 29, 38};
  for (int d = 0; d < 7; ++d) t.CallsByDay[d] = byDay[d];  // 222 in all
  const std::int32_t byHour[24] = {9,  6, 4,  2,  1,  0,  1,  3,  5,  6,  7,  8,
                                   10, 9, 11, 10, 12, 14, 17, 21, 24, 19, 13, 10};  // 222
  for (int h = 0; h < 24; ++h) t.CallsByHour[h] = byHour[h];
  t.LocalLogons = 12;
  t.Calls300 = 0;
  t.Calls1200 = 3;
  t.Calls2400 = 41;
  t.Calls9600 = 58;
  t.Calls14400 = 108;  // with the local log-ons, 222
  t.Uploads = 37;
  t.Downloads = 164;
  t.LocalDownloads = 6;
  t.RatioRejections = 4;
  t.ProtoZmodem = 121;
  t.ProtoYmodem = 22;
  t.ProtoYmodemG = 9;
  t.ProtoXmodemCrc = 7;
  t.ProtoXmodem1K = 11;
  t.ProtoXmodem = 3;
  t.DoorsEntered = 96;
  t.BulletinsRead = 58;
  t.SysopPages = 14;
  t.MessagesLeft = 87;
  t.MessageLines = 1044;
  t.QuestionnaireAnswers = 5;
  t.FilesViewed = 43;
  t.NewsletterReads = 19;
  t.NewUsers = 9;
  t.DroppedCarrier = 17;
  t.NormalLogoffs = 184;
  t.TimeExceeded = 8;
  t.ForcedOff = 2;
  t.NoActivity = 11;
  t.BadNameHits = 3;
  t.BadPasswords = 7;
  t.PhoneErrors = 2;
  t.BirthdateErrors = 1;
  t.MinutesOnline = 5386;
  t.PeriodStart.Assign("03/05/94");
  t.PeriodEnd.Assign("03/11/94");
  const std::int32_t doors[5] = {38, 21, 17, 12, 8};
  for (int d = 1; d <= 5; ++d) t.DoorUse(d) = doors[d - 1];
}

// The bulletin's pages: each begins with its @CLS@ line. The board's display
// codes (the @CLS@ @NOSTOP@ line and the @PAUSE@ line) are left out, as a
// caller never sees them.
std::vector<std::string> SplitPages(std::string_view bulletin) {
  std::vector<std::string> pages;
  std::size_t at = 0;
  while (at < bulletin.size()) {
    std::size_t end = bulletin.find("\r\n", at);
    const std::size_t next = end == std::string_view::npos ? bulletin.size() : end + 2;
    if (end == std::string_view::npos) end = bulletin.size();
    const std::string_view line = bulletin.substr(at, end - at);
    if (line.find("@CLS@") != std::string_view::npos) {
      pages.emplace_back();
    } else if (line.find("@PAUSE@") == std::string_view::npos && !pages.empty()) {
      pages.back().append(line);
      pages.back().append("\r\n");
    }
    at = next;
  }
  return pages;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: screen_shots OUTDIR\n");
    return 2;
  }
  if (argv[1][0] == '-') {
    // An option passed on by mistake would otherwise become a folder named after it.
    std::fprintf(stderr, "screen_shots: %s looks like an option, not a folder (write ./%s)\n", argv[1], argv[1]);
    return 2;
  }
  const fs::path out = fs::absolute(argv[1]);
  const fs::path board = out / "board";
  fs::remove_all(board);
  fs::create_directories(board / "C:" / "WC30");  // the drive C: of the form's default paths
  fs::current_path(board);

  ScriptedBackend keys;
  ScriptTheForm(keys);
  verla::console::SetBackend(&keys);
  verla::stop::SetStopHook(&ThrowStop);

  try {
    // As a run begins: the window kit takes the screen, which is cleared
    // white on black, then the setup screen and its form.
    verla::console::InitWindows();
    verla::console::TextBackground(0);
    verla::console::TextColor(15);
    verla::console::ClrScr();
    verla::DrawSetupScreen();
    verla::RunSetupForm();  // saves VERLA.SYS
    verla::LoadConfig();

    FillTallies(verla::gTallies);
    verla::WriteBulletins(verla::kShippedCreditText);
  } catch (const Stopped& stop) {
    std::fprintf(stderr, "screen_shots: the run stopped with exit code %d\n", stop.exitCode);
    return 1;
  }

  for (const char* name : {"setup-screen", "help-window"}) {
    const Screen* shot = keys.Shot(name);
    if (shot == nullptr) {
      std::fprintf(stderr, "screen_shots: no %s was taken\n", name);
      return 1;
    }
    WriteBytes(out / (std::string(name) + ".ans"), AnsiArt(*shot));
  }

  const std::vector<std::string> pages = SplitPages(ReadBytes(board / "C:" / "WC30" / "BULL1.BBS"));
  if (pages.size() != 4) {
    std::fprintf(stderr, "screen_shots: the bulletin has %zu pages, not 4\n", pages.size());
    return 1;
  }
  for (std::size_t i = 0; i < pages.size(); ++i)
    WriteBytes(out / ("bulletin-page-" + std::to_string(i + 1) + ".txt"), pages[i]);
  return 0;
}
