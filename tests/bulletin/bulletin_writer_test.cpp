/*
 * Runs WriteBulletins against a scratch directory and compares the files it leaves with golden
 * files, byte for byte. A test fills the globals gTallies and gConfig, sets the bulletin paths,
 * and then makes the call, which writes the RIP bulletin first, if wanted, and the colour bulletin
 * after it. Failures are provoked by injected file faults, missing or locked directories and paths
 * that lead to the board's own files. Those tests check the stop code, the error line on standard
 * output, and that the previous bulletin and the directory listing are unchanged.
 */
#include "bulletin/bulletin_writer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "bulletin/rip_preamble.h"
#include "file/file_ops.h"
#include "records/activity_tallies.h"
#include "records/board_file.h"
#include "records/config_record.h"
#include "support/test_support.h"

namespace verla {
namespace {

namespace fs = std::filesystem;

// Read in binary, so that the CR LF line ends and the CP437 letters compare as they are. A golden
// file that can't be opened fails the test here, under its name, and the caller goes on with an
// empty string.
std::string Golden(const std::string& name) {
  std::ifstream in(std::string(VERLA_SOURCE_DIR) + "/tests/bulletin/golden/" + name, std::ios::binary);
  EXPECT_TRUE(in.good()) << name;
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The counts that the nine-line sample log leaves (a 14400 bps call and a
// local one on a Sunday, three transfers, a message, a door, 37 minutes).
void SampleLogTallies() { gTallies = verla::testing::NineLineSampleTallies(); }

// Door 2 is within the count but gets no name, so the page must also show a row for a nameless
// door.
void SampleDoors() {
  gConfig.DoorCount = 5;
  gConfig.DoorName(1).Assign("Star Ledger");
  gConfig.DoorName(3).Assign("Harbour Chess");
  gConfig.DoorName(4).Assign("The Lighthouse Keeper Inn");
  gConfig.DoorName(5).Assign("Tide Tables");
}

// Figures at and beyond the edge of their cells: 99999 just fits five, while 100000, -12345 and
// 654321 do not and must come out whole. Door 11 has uses but no name, and doors 1 to 9 have
// neither.
void WideFigures() {
  gTallies.Calls300 = -5;
  gTallies.Calls1200 = 123456;
  gTallies.Calls2400 = -12345;
  gTallies.PhoneErrors = 99999;
  gTallies.BirthdateErrors = 1;
  gTallies.MinutesOnline = -12345;
  gTallies.MessageLines = -7;
  gTallies.MessagesLeft = 2;
  gTallies.ProtoXmodem = -1;
  gTallies.RatioRejections = -32768;
  gTallies.NewUsers = 100000;
  gTallies.CallsByDay[0] = 100000;
  gTallies.CallsByDay[1] = 5;
  gTallies.CallsByHour[0] = 100000;
  gTallies.CallsByHour[12] = -99999;
  gTallies.CallsByHour[23] = -3;
  gTallies.PeriodStart.Assign("03/06/94");
  gConfig.DoorCount = 12;
  gConfig.DoorName(10).Assign("Ten");
  gConfig.DoorName(12).Assign("Twelve");
  gTallies.DoorUse(10) = 654321;
  gTallies.DoorUse(11) = -2;
  gTallies.DoorUse(12) = 12;
}

// A path field as the field editor leaves it: the text, then code 0.
template <std::size_t N>
void SetPath(CountedString<N>& field, std::string_view path) {
  // The resize fills up to N with code 0, so the field is full whatever the path's length and its
  // count does not tell where the path ends. A path longer than N would be cut.
  std::string text(path);
  text.resize(N, '\0');
  field.Assign(text);
}

// Shared set-up of the two kinds of run. ColourOnly leaves the RIP path as it is; WithRip sets
// both paths. Entries lists all names in a scratch directory, which is how the tests notice a
// temporary file left behind.
class WriteBulletinsTest : public testing::RunFixture {
 protected:
  void ColourOnly(std::string_view path = "WC30\\BULL1.BBS") {
    gConfig.NoRipBulletin = 1;
    SetPath(gConfig.ColorBulletinPath, path);
  }
  void WithRip() {
    gConfig.NoRipBulletin = 0;
    SetPath(gConfig.ColorBulletinPath, "WC30\\BULL1.BBS");
    SetPath(gConfig.RipBulletinPath, "WC30\\BULL1R.BBS");
  }
  std::set<std::string> Entries(const std::string& dir) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(scratch / dir)) names.insert(e.path().filename().string());
    return names;
  }
};

// The fill function sets the globals for one golden file. It starts from zeroed records, so it
// sets just what differs from zero.
struct GoldenCase {
  const char* golden;
  void (*fill)();
};

TEST_F(WriteBulletinsTest, WholeBulletinsMatchTheirGoldenFiles) {
  const GoldenCase cases[] = {
      {"zero.bbs", [] {}},
      {"sample_log.bbs", [] { SampleLogTallies(), SampleDoors(); }},
      {"wide_figures.bbs", WideFigures},
  };
  for (const GoldenCase& c : cases) {
    SCOPED_TRACE(c.golden);
    // Both records are cleared for each case, or the figures and door names of one case would show
    // up in the next golden comparison.
    std::memset(static_cast<void*>(&gConfig), 0, sizeof gConfig);
    std::memset(static_cast<void*>(&gTallies), 0, sizeof gTallies);
    c.fill();
    // Creates the WC30 directory, which WriteBulletins does not do itself, and puts in a bystander
    // file that must still be there afterwards.
    WriteFile("WC30/old.txt", "");
    ColourOnly();
    WriteBulletins(kShippedCreditText);
    EXPECT_EQ(ReadFile("WC30/BULL1.BBS"), Golden(c.golden));
    EXPECT_EQ(Entries("WC30"), (std::set<std::string>{"BULL1.BBS", "old.txt"}));
    fs::remove_all(scratch / "WC30");
  }
}

TEST_F(WriteBulletinsTest, RipRunWritesPreambleThenTheColourText) {
  SampleLogTallies();
  SampleDoors();
  WithRip();
  WriteFile("WC30/ACTIVITY.001", "");
  WriteBulletins(kShippedCreditText);
  const std::string rip = ReadFile("WC30/BULL1R.BBS");
  const std::string colour = ReadFile("WC30/BULL1.BBS");
  EXPECT_EQ(rip, Golden("sample_log_rip.bbs"));
  EXPECT_EQ(colour, Golden("sample_log.bbs"));
  // The RIP bulletin is the preamble lines, each ended by CR LF, followed by exactly the bytes of
  // the colour bulletin.
  std::string preamble;
  for (std::string_view line : bulletin::kRipPreamble) preamble += std::string(line) + "\r\n";
  EXPECT_EQ(rip, preamble + colour);
  // The settings stay as the caller has them; the derived figures are set.
  EXPECT_EQ(gConfig.NoRipBulletin, 0);
  // Door 2 still has length 0: the padding to 25 that the pages need must not reach the caller's
  // settings.
  EXPECT_EQ(gConfig.DoorName(2).Length(), 0);
  EXPECT_EQ(gTallies.TotalCalls, 2);
  // 37 minutes over 2 calls is 18.5, which is expected as 19.
  EXPECT_EQ(gTallies.AvgMinutesPerCall, 19);
}

TEST_F(WriteBulletinsTest, TheBoardsCreditLineStandsOnPagesTwoToFourOfBothBulletins) {
  // The longest credit text, with CP437 letters: the row after "From : " is full.
  std::string credit = "Caf\x82 Lighthouse \x8E";
  // Dots fill the credit to its full width, so a row that cut or padded it would differ from the
  // expected text.
  credit.resize(kCreditTextWidth, '.');
  SampleLogTallies();
  SampleDoors();
  WithRip();
  WriteFile("WC30/ACTIVITY.001", "");
  WriteBulletins(credit);
  // The shipped bulletins with the board's line in place of the shipped one.
  auto withCredit = [&](std::string text) {
    const std::string shipped = "From : " + std::string(kShippedCreditText) + "\r\n";
    int replaced = 0;
    // The search goes on one character after the start of the replaced row. The new row holds the
    // other credit, so it is not found again, and the count of 3 stands for pages two to four.
    for (std::size_t at = text.find(shipped); at != std::string::npos; at = text.find(shipped, at + 1), ++replaced)
      text.replace(at, shipped.size(), "From : " + credit + "\r\n");
    EXPECT_EQ(replaced, 3);
    return text;
  };
  EXPECT_EQ(ReadFile("WC30/BULL1R.BBS"), withCredit(Golden("sample_log_rip.bbs")));
  EXPECT_EQ(ReadFile("WC30/BULL1.BBS"), withCredit(Golden("sample_log.bbs")));
}

TEST_F(WriteBulletinsTest, WithoutRipTheRipFileIsNotTouched) {
  // Not just 1 but also 2 and 255 switch the RIP bulletin off, and the flag must keep its value.
  for (std::uint8_t flag : {1, 2, 255}) {
    SCOPED_TRACE(static_cast<int>(flag));
    WriteFile("WC30/BULL1R.BBS", "old RIP bulletin\r\n");
    struct stat before {};
    ASSERT_EQ(stat((scratch / "WC30/BULL1R.BBS").c_str(), &before), 0);
    WithRip();
    gConfig.NoRipBulletin = flag;
    WriteBulletins(kShippedCreditText);
    struct stat after {};
    ASSERT_EQ(stat((scratch / "WC30/BULL1R.BBS").c_str(), &after), 0);
    EXPECT_EQ(ReadFile("WC30/BULL1R.BBS"), "old RIP bulletin\r\n");
    // A new file renamed over the old one would change the inode, and a rewrite in place would
    // change the time, even if the text came out the same.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_EQ(gConfig.NoRipBulletin, flag);
    EXPECT_EQ(ReadFile("WC30/BULL1.BBS"), Golden("zero.bbs"));
  }
}

TEST_F(WriteBulletinsTest, AnExistingBulletinIsReplacedNotAppended) {
  // The long old text would show up in the result if the new bulletin were appended to it or
  // written over just its beginning.
  WriteFile("WC30/BULL1.BBS", std::string(10000, 'x') + "\r\n");
  // A freshly created file would get default permission bits, so 0640 survives only if the writer
  // carries it over.
  ASSERT_EQ(chmod((scratch / "WC30/BULL1.BBS").c_str(), 0640), 0);
  ColourOnly();
  WriteBulletins(kShippedCreditText);
  EXPECT_EQ(ReadFile("WC30/BULL1.BBS"), Golden("zero.bbs"));
  struct stat st {};
  ASSERT_EQ(stat((scratch / "WC30/BULL1.BBS").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);  // the board's permission bits are kept
}

TEST_F(WriteBulletinsTest, ALinkedBulletinReplacesTheFileItPointsTo) {
  WriteFile("boards/main.bbs", "old\r\n");
  fs::create_directories(scratch / "WC30");
  // The link's target is relative to WC30, where the link lies, not to the scratch directory.
  fs::create_symlink("../boards/main.bbs", scratch / "WC30/BULL1.BBS");
  ColourOnly();
  WriteBulletins(kShippedCreditText);
  // Renaming the new bulletin onto the link itself would turn it into a plain file and leave
  // boards/main.bbs old. The listing of boards also shows that no temporary file stays beside the
  // target.
  EXPECT_TRUE(fs::is_symlink(scratch / "WC30/BULL1.BBS"));
  EXPECT_EQ(ReadFile("boards/main.bbs"), Golden("zero.bbs"));
  EXPECT_EQ(Entries("boards"), std::set<std::string>{"main.bbs"});
}

// Standard output must get the same bytes as the file would, so the golden file of the sample log
// serves here as well.
TEST_F(WriteBulletinsTest, AnEmptyPathWritesToStandardOutput) {
  SampleLogTallies();
  SampleDoors();
  ColourOnly("");
  ::testing::internal::CaptureStdout();
  WriteBulletins(kShippedCreditText);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), Golden("sample_log.bbs"));
}

// The fault names an operation, which call of it fails, and the error number. That number is also
// the expected stop code, while the address in the error line tells the step that failed.
struct FailureCase {
  const char* what;
  file::Fault fault;
  const char* errorLine;
};

// A failure at any step of the colour bulletin stops the run with its error
// number and leaves the board's previous bulletin as it was, with no
// temporary file beside it.
TEST_F(WriteBulletinsTest, AFailedWriteKeepsThePreviousBulletin) {
  // With no doors the bulletin has 61 lines, so the fault on write 61 strikes when all but the
  // last line are out. Create, write and close report different addresses.
  const FailureCase cases[] = {
      {"line written halfway", {file::Op::WriteText, 30, 101}, "Runtime error 101 at 0003:0030."},
      {"last line", {file::Op::WriteText, 61, 29}, "Runtime error 029 at 0003:0030."},
      {"close", {file::Op::Close, 1, 101}, "Runtime error 101 at 0003:0031."},
      {"create", {file::Op::Create, 1, 5}, "Runtime error 005 at 0003:0020."},
  };
  const std::string previous = "previous bulletin\r\n";
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile("WC30/BULL1.BBS", previous);
    ColourOnly();
    // Drops what the case before left, so that only this case's fault is set when the run starts.
    file::ClearFaults();
    file::InjectFault(c.fault);
    ::testing::internal::CaptureStdout();
    const int code = VERLA_STOP_CODE(WriteBulletins(kShippedCreditText));
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(code, c.fault.error);
    EXPECT_NE(out.find(c.errorLine), std::string::npos) << out;
    EXPECT_EQ(ReadFile("WC30/BULL1.BBS"), previous);
    // The listing holds the bulletin alone, so the half-written temporary file is gone by the time
    // the stop is reported.
    EXPECT_EQ(Entries("WC30"), std::set<std::string>{"BULL1.BBS"});
  }
}

// The real stop of the run exits at once; its exit tasks remove the
// temporary file that the interrupted bulletin was written to.
TEST_F(WriteBulletinsTest, AStoppedRunLeavesNoTemporaryFile) {
  WriteFile("WC30/BULL1.BBS", "previous bulletin\r\n");
  ColourOnly();
  // Set before the child process starts, so that the child runs with the fault.
  file::InjectFault({file::Op::WriteText, 20, 101});
  EXPECT_EXIT(
      {
        stop::SetStopHook(nullptr);
        stop::AddExitTask([](bool) { file::RemovePendingTemporaries(); });
        WriteBulletins(kShippedCreditText);
      },
      ::testing::ExitedWithCode(101), "");
  EXPECT_EQ(ReadFile("WC30/BULL1.BBS"), "previous bulletin\r\n");
  EXPECT_EQ(Entries("WC30"), std::set<std::string>{"BULL1.BBS"});
}

TEST_F(WriteBulletinsTest, AColourFailureKeepsTheFinishedRipBulletin) {
  SampleLogTallies();
  SampleDoors();
  WithRip();
  WriteFile("WC30/BULL1.BBS", "previous colour\r\n");
  // 6 preamble lines and 66 page lines make the RIP bulletin.
  file::InjectFault({file::Op::WriteText, 72 + 10, 101});
  ::testing::internal::CaptureStdout();
  const int code = VERLA_STOP_CODE(WriteBulletins(kShippedCreditText));
  ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(code, 101);
  EXPECT_EQ(ReadFile("WC30/BULL1R.BBS"), Golden("sample_log_rip.bbs"));
  EXPECT_EQ(ReadFile("WC30/BULL1.BBS"), "previous colour\r\n");
  EXPECT_EQ(Entries("WC30"), (std::set<std::string>{"BULL1.BBS", "BULL1R.BBS"}));
}

// With noRip 1 the colour path is the bad one; with 0 the colour path is good and the RIP path is
// bad. In the second case the old colour bulletin must survive, which shows that the RIP bulletin
// comes first and its failure ends the run.
TEST_F(WriteBulletinsTest, AMissingDirectoryIsPathNotFound) {
  struct Case {
    std::uint8_t noRip;
    const char* errorLine;
  };
  for (const Case& c : {Case{1, "Runtime error 003 at 0003:0020."}, Case{0, "Runtime error 003 at 0003:0010."}}) {
    SCOPED_TRACE(static_cast<int>(c.noRip));
    WriteFile("WC30/BULL1.BBS", "previous\r\n");
    SetPath(gConfig.ColorBulletinPath, c.noRip ? "NOSUCH\\BULL1.BBS" : "WC30\\BULL1.BBS");
    SetPath(gConfig.RipBulletinPath, "NOSUCH\\BULL1R.BBS");
    gConfig.NoRipBulletin = c.noRip;
    ::testing::internal::CaptureStdout();
    const int code = VERLA_STOP_CODE(WriteBulletins(kShippedCreditText));
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(code, 3);
    EXPECT_NE(out.find(c.errorLine), std::string::npos) << out;
    // The missing directory is reported, not created.
    EXPECT_FALSE(Exists("NOSUCH"));
    EXPECT_EQ(ReadFile("WC30/BULL1.BBS"), "previous\r\n");  // nothing after the failure runs
  }
}

// A directory that takes no new file: the writable bulletin in it is
// written in place.
TEST_F(WriteBulletinsTest, ALockedDirectoryWritesTheBulletinInPlace) {
  WriteFile("WC30/BULL1.BBS", "previous\r\n");
  // Without write permission on the directory no temporary file can be created in it, though the
  // existing bulletin can still be opened for writing.
  ASSERT_EQ(chmod((scratch / "WC30").c_str(), 0555), 0);
  ColourOnly();
  if (geteuid() != 0) {
    WriteBulletins(kShippedCreditText);
  } else {
    // The superuser may create files in any directory: write as an ordinary
    // user in a child process instead.
    ASSERT_EQ(chmod(scratch.c_str(), 0755), 0);
    // The child runs as another user than the file's owner, so the bulletin must be writable for
    // all, and the scratch directory must be open to it as well.
    ASSERT_EQ(chmod((scratch / "WC30/BULL1.BBS").c_str(), 0666), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      int code = 0;
      // The group goes first: once the user id is given up, the process may no longer change its
      // group. Exit code 90 keeps a failed switch apart from a stop of the bulletin run.
      if (setgid(65534) != 0 || setuid(65534) != 0) _exit(90);
      try {
        WriteBulletins(kShippedCreditText);
      } catch (const stop::RunStopped& stop) {
        code = stop.exitCode;
      }
      // _exit leaves at once, so the child does not go on with the rest of the test or run the
      // parent's clean-up.
      _exit(code);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    // Zero means that WriteBulletins returned in the child; a stop would hand its error number
    // through here.
    ASSERT_EQ(WEXITSTATUS(status), 0);
  }
  EXPECT_EQ(ReadFile("WC30/BULL1.BBS"), Golden("zero.bbs"));
  EXPECT_EQ(Entries("WC30"), std::set<std::string>{"BULL1.BBS"});
}

// A bulletin path that names the log or VERLA.SYS would replace the one
// with the other: the run stops with error 5 before anything is written.
TEST_F(WriteBulletinsTest, ABulletinThatIsTheLogIsRefused) {
  // The paths differ in how they reach the protected file: by its name, in other letter case, or
  // through a symbolic link. So comparing the path texts would not be enough.
  struct Case {
    const char* what;
    bool rip;
    const char* colour;
    const char* ripPath;
  } cases[] = {
      {"colour bulletin is the log", false, "WC30\\ACTIVITY.001", ""},
      {"colour bulletin is the log in other letters", false, "wc30\\Activity.001", ""},
      {"colour bulletin is a link to the log", false, "WC30\\LOGLINK.BBS", ""},
      {"RIP bulletin is the log", true, "WC30\\BULL1.BBS", "WC30\\ACTIVITY.001"},
      {"colour bulletin is the settings file", false, "VERLA.SYS", ""},
      {"RIP bulletin is the settings file in other letters", true, "WC30\\BULL1.BBS", "verla.sys"},
      {"colour bulletin is the settings file through a link", false, "WC30\\SETLINK.BBS", ""},
  };
  const std::string settings(kConfigRecordSize, '\x07');
  const std::string log = "Sun 03/06/94 14:22 [1] - Ada Birch logged on at 14400 bps\r\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The directory is built anew for each case, links included, so damage done in one case can't
    // hide or cause a failure in the next.
    fs::remove_all(scratch / "WC30");
    WriteFile("WC30/ACTIVITY.001", log);
    WriteFile("WC30/BULL1.BBS", "previous\r\n");
    fs::create_symlink("ACTIVITY.001", scratch / "WC30/LOGLINK.BBS");
    fs::create_symlink("../VERLA.SYS", scratch / "WC30/SETLINK.BBS");
    WriteFile("VERLA.SYS", settings);
    SetPath(gConfig.ActivityLogPath, "WC30\\ACTIVITY.001");
    SetPath(gConfig.ColorBulletinPath, c.colour);
    SetPath(gConfig.RipBulletinPath, c.ripPath);
    gConfig.NoRipBulletin = c.rip ? 0 : 1;
    ::testing::internal::CaptureStdout();
    const int code = VERLA_STOP_CODE(WriteBulletins(kShippedCreditText));
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(code, 5);
    EXPECT_NE(out.find("Runtime error 005 at 0003:0040."), std::string::npos) << out;
    EXPECT_EQ(ReadFile("WC30/ACTIVITY.001"), log);
    // In the two RIP cases the colour path is a good one, yet its bulletin must stay as it was:
    // the check covers both paths before the first write.
    EXPECT_EQ(ReadFile("WC30/BULL1.BBS"), "previous\r\n");
    EXPECT_EQ(ReadFile("VERLA.SYS"), settings);
    EXPECT_EQ(Entries("WC30"), (std::set<std::string>{"ACTIVITY.001", "BULL1.BBS", "LOGLINK.BBS", "SETLINK.BBS"}));
  }
  // Another file beside the log is written as ever.
  SetPath(gConfig.ColorBulletinPath, "WC30\\BULL1.BBS");
  gConfig.NoRipBulletin = 1;
  WriteBulletins(kShippedCreditText);
  EXPECT_EQ(ReadFile("WC30/ACTIVITY.001"), log);
  EXPECT_NE(ReadFile("WC30/BULL1.BBS"), "previous\r\n");
}

// A RIP path that leads to the colour bulletin's file, however it is
// spelled and whether the file is there or not, is written in turn: the RIP
// bulletin, then the colour bulletin over it. Every run ends the same, with
// the colour bulletin in the one file.
TEST_F(WriteBulletinsTest, ARipPathThatIsTheColourBulletinIsWrittenInTurn) {
  // In the second case the RIP run finds WC30 for wc30 and creates BULL1.bbs as spelled in its own
  // path. The colour path BULL1.BBS then leads to that existing file, so the name with small
  // letters is the one that stays.
  struct Case {
    const char* what;
    const char* colour;
    const char* ripPath;
    const char* file;  // the one file both lead to
  } cases[] = {
      {"the same name", "WC30\\BULL1.BBS", "WC30\\BULL1.BBS", "WC30/BULL1.BBS"},
      {"spelled otherwise", "WC30\\BULL1.BBS", "wc30/BULL1.bbs", "WC30/BULL1.bbs"},
      {"neither there yet, the RIP path in other letters", "WC30\\NEW.BBS", "WC30\\new.bbs", "WC30/new.bbs"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(scratch / "WC30");
    WriteFile("WC30/ACTIVITY.001", "Sun 03/06/94 14:22 [1] - Ada Birch logged on at 14400 bps\r\n");
    SetPath(gConfig.ActivityLogPath, "WC30\\ACTIVITY.001");
    SetPath(gConfig.ColorBulletinPath, c.colour);
    SetPath(gConfig.RipBulletinPath, c.ripPath);
    std::set<std::string> entries;
    // The first run starts without the bulletin, the second finds the one left by the first. Both
    // must give the same listing.
    for (int run = 1; run <= 2; ++run) {
      SCOPED_TRACE("run " + std::to_string(run));
      gConfig.NoRipBulletin = 0;
      ASSERT_EQ(VERLA_STOP_CODE(WriteBulletins(kShippedCreditText)), -1);  // returned: no stop
      const std::string bulletin = ReadFile(c.file);
      EXPECT_EQ(bulletin.rfind(" @CLS@ @NOSTOP@\r\n", 0), 0u) << "the colour bulletin, not the RIP one";
      // "!|" begins a RIPscrip command, so finding it would mean that RIP text was left in the
      // file.
      EXPECT_EQ(bulletin.find("!|"), std::string::npos);
      if (run == 1) entries = Entries("WC30");
      EXPECT_EQ(Entries("WC30"), entries);
      // Two spellings taken for two files would make three entries here.
      EXPECT_EQ(entries.size(), 2u);  // the log and the one bulletin
    }
  }
}

}  // namespace
}  // namespace verla
