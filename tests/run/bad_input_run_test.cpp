// The whole run in-process with answers a sysop should not give but can: a
// log path naming a directory, a path field typed full of control
// characters, and paths that fill their 30-character fields.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include "analysis/progress.h"
#include "analysis/scanner.h"
#include "common/clock.h"
#include "console/window_kit.h"
#include "failure/runtime_error.h"
#include "file/dos_error.h"
#include "records/activity_tallies.h"
#include "records/config_record.h"
#include "run/call_sites.h"
#include "run/run_sequence.h"
#include "support/activity_log_generator.h"
#include "support/test_support.h"
#include "terminal/cp437.h"
#include "terminal/renderer.h"

namespace verla {
namespace {

namespace fs = std::filesystem;

// Keeps what the terminal would have been sent at one key read: the frame
// rendered from scratch, as a terminal that knew nothing would get it.
class RecordingBackend : public testing::ScriptedBackend {
 public:
  int captureAtRead = -1;  // 0-based number of the key read
  int reads = 0;
  std::optional<std::string> rendered;

  int ReadByte(const console::Screen& screen) override {
    if (reads++ == captureAtRead)
      rendered = terminal::RenderFrame(nullptr, terminal::FrameOf(screen), terminal::ColorMode::kAnsi16);
    return ScriptedBackend::ReadByte(screen);
  }
};

class BadInputRunTest : public testing::RunFixture {
 protected:
  void SetUp() override {
    RunFixture::SetUp();
    SetTodayOverride(CalendarDate{2026, 12, 22, 2});
    console::SetBackend(&keys);
    fs::create_directory_symlink(".", scratch / "C:");
    fs::create_directory(scratch / "WC30");
  }

  int Run() { return VERLA_STOP_CODE(run::RunSequence(BoardFile{})); }

  RecordingBackend keys;
};

const std::string kLog =
    "Sun 03/06/94 14:22 [2] - Ada Quill logged on at 14400 bps\r\n"
    "14:58 Signed off NORMALLY.\r\n";

TEST_F(BadInputRunTest, ALogThatIsADirectoryStopsWithErrorFive) {
  fs::create_directory(scratch / "WC30/ACTIVITY.001");
  WriteFile("WC30/BULL1.BBS", "old colour bulletin\r\n");
  keys.Type(std::string(8, '\r'));
  EXPECT_EQ(Run(), file::kAccessDenied);
  EXPECT_EQ(ReadFile("VERLA.SYS").size(), kConfigRecordSize);
  EXPECT_EQ(ReadFile("WC30/BULL1.BBS"), "old colour bulletin\r\n");
  EXPECT_EQ(std::string(console::RowText(console::TheScreen(), 3, 1, 31)),
            RuntimeErrorLine(file::kAccessDenied, analysis::loc::kScanOpen));
}

// A log of binary garbage, with the texts of the rules at their edges mixed
// in, makes counts of every size and sign: the bulletins are still written
// in full and the run ends as usual.
TEST_F(BadInputRunTest, ABinaryGarbageLogRunsToTheEnd) {
  std::string log = testing::GenerateActivityLog({5, 256 * 1024, true});
  std::uint64_t x = 88172645463325252ull;
  for (int i = 0; i < 256 * 1024; ++i) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    const char b = static_cast<char>(x & 0xFF);
    if (b != '\x1A') log += b;
  }
  for (int b = 0; b < 256; ++b)
    if (b != 0x1A) log += static_cast<char>(b);
  WriteFile("WC30/ACTIVITY.001", log);
  keys.Type("\r\ry\r99\r\r\r\r\r\r");  // RIP wanted, 99 doors
  EXPECT_EQ(Run(), 0);
  EXPECT_GT(gTallies.DoorsEntered, 0);
  const std::string colour = ReadFile("WC30/BULL1.BBS");
  const std::string rip = ReadFile("WC30/BULL1.RIP");
  EXPECT_NE(colour.find("Door 99 : "), std::string::npos);
  ASSERT_GT(rip.size(), colour.size());
  EXPECT_EQ(rip.substr(rip.size() - colour.size()), colour);
}

// Codes 1 to 31 but Backspace, Enter and Esc, which edit the field, and two
// more to fill its 30 cells.
std::string ControlCharacters() {
  std::string s;
  for (int c = 1; c <= 31; ++c)
    if (c != 8 && c != 13 && c != 27) s += static_cast<char>(c);
  return s + "\x01\x02";
}

// What a terminal is sent, less its escape sequences.
std::string TextOutsideEscapes(std::string_view out) {
  std::string text;
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (out[i] == '\x1b' && i + 1 < out.size() && out[i + 1] == '[') {
      i += 2;
      while (i < out.size() && !(out[i] >= 0x40 && out[i] <= 0x7E)) ++i;
      continue;
    }
    text += out[i];
  }
  return text;
}

TEST_F(BadInputRunTest, ControlCharactersInThePathFieldNameTheFileAndShowAsGlyphs) {
  const std::string typed = ControlCharacters();
  ASSERT_EQ(typed.size(), 30u);
  std::string glyphs;
  for (unsigned char c : typed) terminal::AppendUtf8(glyphs, terminal::Cp437ToUnicode(c));

  for (const bool fileThere : {true, false}) {
    SCOPED_TRACE(fileThere ? "a file of that name" : "no such file");
    std::error_code ec;
    fs::remove(scratch / typed, ec);
    if (fileThere) WriteFile(typed, kLog);
    std::memset(static_cast<void*>(&gTallies), 0, sizeof gTallies);
    console::TheWindowKit().stack.clear();
    keys.keys.clear();
    keys.rendered.reset();
    keys.reads = 0;
    keys.Type("\r\r\r\r");  // names, RIP, doors
    keys.Type(typed);
    keys.captureAtRead = 4 + 30;  // the Enter that ends the path
    keys.Type("\r\r\r\r");        // path, colour bulletin, day, delete
    const int code = Run();

    EXPECT_EQ(gConfig.ActivityLogPath.View(), typed);  // as read back from VERLA.SYS
    if (fileThere) {
      EXPECT_EQ(code, 0);
      EXPECT_EQ(gTallies.Calls14400, 1);
      EXPECT_EQ(gTallies.NormalLogoffs, 1);
    } else {
      EXPECT_EQ(code, file::kFileNotFound);
      EXPECT_EQ(std::string(console::RowText(console::TheScreen(), 3, 1, 31)),
                RuntimeErrorLine(file::kFileNotFound, analysis::loc::kScanOpen));
    }
    ASSERT_TRUE(keys.rendered.has_value());
    const std::string text = TextOutsideEscapes(*keys.rendered);
    EXPECT_NE(text.find(glyphs), std::string::npos) << "the field shows the typed codes' glyphs";
    for (unsigned char b : text) ASSERT_TRUE(b >= 0x20 && b != 0x7F) << "control byte " << int(b) << " sent";
  }
}

TEST_F(BadInputRunTest, PathsThatFillTheirFieldsUseAllThirtyCharacters) {
  const std::string log = "C:\\WC30\\ACTIVITYLOGOFWEEK1.001";
  const std::string colour = "C:\\WC30\\BULLETINOFTHEWEEK1.BBS";
  const std::string rip = "C:\\WC30\\BULLETINOFTHEWEEK1.RIP";
  for (const std::string* p : {&log, &colour, &rip}) ASSERT_EQ(p->size(), 30u);
  WriteFile("WC30/ACTIVITYLOGOFWEEK1.001", kLog);
  // Beside it a log named by the first 29 characters, which must not be read.
  WriteFile("WC30/ACTIVITYLOGOFWEEK1.00", "EXCEEDED\r\nEXCEEDED\r\n");

  keys.Type("\r\r");  // names
  keys.Type("y\r");   // RIP wanted
  keys.Type("\r");    // doors
  for (const std::string* p : {&log, &colour, &rip}) keys.Type(*p + "\r");
  keys.Type("\r\r");  // day, delete
  EXPECT_EQ(Run(), 0);

  EXPECT_EQ(gConfig.ActivityLogPath.View(), log);
  EXPECT_EQ(gConfig.ColorBulletinPath.View(), colour);
  EXPECT_EQ(gConfig.RipBulletinPath.View(), rip);
  EXPECT_EQ(gTallies.NormalLogoffs, 1);
  EXPECT_EQ(gTallies.TimeExceeded, 0);
  EXPECT_NE(ReadFile("WC30/BULLETINOFTHEWEEK1.BBS").find("@CLS@"), std::string::npos);
  EXPECT_NE(ReadFile("WC30/BULLETINOFTHEWEEK1.RIP").find("@CLS@"), std::string::npos);
  EXPECT_FALSE(Exists("WC30/BULLETINOFTHEWEEK1.BB"));
  EXPECT_FALSE(Exists("WC30/BULLETINOFTHEWEEK1.RI"));
}

}  // namespace
}  // namespace verla
