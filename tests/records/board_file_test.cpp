/*
 * Checks how the sysop's board file becomes credit text, door names and node logs, first from text
 * in memory through ParseBoardFile, then from VERLA.CFG in the current directory through
 * ReadBoardFile. Both give a BoardFileRead, whose board may be used when Usable() is true;
 * otherwise the shipped credit stands, and BoardFileProblemLine turns the result into one line for
 * the sysop. A mistake in the text carries its line number, while a failed file operation carries
 * an error code. The last test follows door names through ApplyDoorNames and EncodeConfig to their
 * bytes in the record.
 */
#include "records/board_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>

#include "file/dos_error.h"
#include "support/seams/fault_injection.h"
#include "support/seams/moments.h"
#include "support/test_support.h"

namespace verla {
namespace {

namespace fs = std::filesystem;
using verla::testing::RunFixture;

TEST(BoardFile, ReadsCreditAndDoorsWithCommentsBlankLinesAndAnyCase) {
  // The text ends its lines with CR LF, LF and a bare CR, and the last line has no end at all;
  // each must still count as one line. A key is split from its value at the first equals sign, so
  // door 5 keeps the second one in its name.
  const BoardFileRead read = ParseBoardFile(
      "; the board's own texts\r\n"
      "\r\n"
      "   # indented comment\n"
      "CREDIT=The Lighthouse  (207) 555-0199  33600,N,8,1\n"
      "\t door 3 \t=   Trade Wars 2002   \n"
      "Door 07 = Legend of the Red Dragon\r"
      "dOoR99 = Last door\n"
      "Door 4 =\n"
      "Door 5 = a ; b # c = d");
  ASSERT_TRUE(read.Usable()) << read.line << ": " << read.problem;
  EXPECT_TRUE(read.board.present);
  EXPECT_FALSE(read.board.ShippedCredit());
  EXPECT_EQ(read.board.CreditText(), "The Lighthouse  (207) 555-0199  33600,N,8,1");
  EXPECT_EQ(read.board.DoorName(3), "Trade Wars 2002");
  // The number is read as a value, not matched as text: "07" is door 7.
  EXPECT_EQ(read.board.DoorName(7), "Legend of the Red Dragon");
  EXPECT_EQ(read.board.DoorName(99), "Last door");
  // Door 4 is given with nothing after the equals sign and door 1 is not given at all; both read
  // as an empty name, and neither is a mistake.
  EXPECT_EQ(read.board.DoorName(4), "");
  EXPECT_EQ(read.board.DoorName(5), "a ; b # c = d");  // only whole lines are comments
  EXPECT_EQ(read.board.DoorName(1), "");
}

TEST(BoardFile, WithoutCreditKeepsTheShippedText) {
  const BoardFileRead read = ParseBoardFile("Door 1 = Chess\n");
  ASSERT_TRUE(read.Usable());
  EXPECT_TRUE(read.board.ShippedCredit());
  EXPECT_EQ(read.board.CreditText(), kShippedCreditText);
}

TEST(BoardFile, StoresUtf8TextInCodePage437) {
  // Some expected strings are split after a hex escape because C++ takes every hex digit that
  // follows into it: "\x9A" joined to "bersee" would swallow the "be".
  struct Case {
    const char* utf8;
    std::string cp437;
  } const cases[] = {
      {"Café", "Caf\x82"},
      {"Ærö Übersee",
       "\x92r\x94 \x9A"
       "bersee"},
      {"½ price ±5°",
       "\xAB price \xF1"
       "5\xF8"},
      {"╔═ Box ═╗ ░▒▓", "\xC9\xCD Box \xCD\xBB \xB0\xB1\xB2"},
      {"plain ASCII ~!", "plain ASCII ~!"},
  };
  // Each text is given both as credit and as a door name, so that a conversion missing from either
  // one shows.
  for (const Case& c : cases) {
    const BoardFileRead read = ParseBoardFile(std::string("Credit = ") + c.utf8 + "\nDoor 2 = " + c.utf8 + "\n");
    ASSERT_TRUE(read.Usable()) << c.utf8 << ": " << read.problem;
    EXPECT_EQ(read.board.CreditText(), c.cp437) << c.utf8;
    EXPECT_EQ(read.board.DoorName(2), c.cp437) << c.utf8;
  }
}

TEST(BoardFile, TakesTheLongestTextsThatFitCountedInCodePage437) {
  // 73 characters of credit (two bytes each in UTF-8 for the é), 25 of name.
  const std::string credit = "é" + std::string(72, 'c');
  // In UTF-8 bytes the credit is 74 long and this name 26, each one over its limit, so a count
  // taken before the conversion would refuse the file.
  const std::string name = std::string(24, 'n') + "é";
  const BoardFileRead read = ParseBoardFile("Credit = " + credit + "\nDoor 1 = " + name + "\n");
  ASSERT_TRUE(read.Usable()) << read.problem;
  EXPECT_EQ(read.board.CreditText(), "\x82" + std::string(72, 'c'));
  EXPECT_EQ(read.board.DoorName(1), std::string(24, 'n') + "\x82");
}

TEST(BoardFile, ByteOrderMarkAndCtrlZEndAreTheEditorsNotTheText) {
  // The mark stands directly before the key and would make it an unknown one if it were kept; the
  // Ctrl-Z stands alone after the last line end and would be a line without an equals sign.
  const BoardFileRead read = ParseBoardFile(
      "\xEF\xBB\xBF"
      "Credit = Board\r\n\x1A");
  ASSERT_TRUE(read.Usable()) << read.problem;
  EXPECT_EQ(read.board.CreditText(), "Board");
}

TEST(BoardFile, NodeLogsAreKeptAsWrittenInNodeOrder) {
  const BoardFileRead read = ParseBoardFile(
      "Node 12 = /srv/bbs/WC30/ACTIVITY.012\n"
      "  node 3   =   C:\\WC30\\ACTIVITY.003  \n"
      "NODE 250 = WC30/Activité.250\n"
      "Node 002 = C:\\WC30\\ACTIVITY.002\n");
  ASSERT_TRUE(read.Usable()) << read.problem;
  // The loop below indexes four entries, so the test must stop here if there are fewer.
  ASSERT_EQ(read.board.nodeLogs.size(), 4U);
  // The lines were given as 12, 3, 250, 2 and come back sorted by number. Spaces around a path are
  // gone and é is the single byte 0x82, but slashes, backslashes and letter case stay as written.
  const NodeLogPath expected[] = {{2, "C:\\WC30\\ACTIVITY.002"},
                                  {3, "C:\\WC30\\ACTIVITY.003"},
                                  {12, "/srv/bbs/WC30/ACTIVITY.012"},
                                  {250, "WC30/Activit\x82.250"}};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(read.board.nodeLogs[i].node, expected[i].node) << i;
    EXPECT_EQ(read.board.nodeLogs[i].path, expected[i].path) << i;
  }
  // A board file without a Node line is a board of one node.
  EXPECT_TRUE(ParseBoardFile("Credit = x\n").board.nodeLogs.empty());
}

// One text that must be refused, the line to be blamed, counted from 1, and a part of the message
// that must appear in it.
struct Mistake {
  const char* name;
  std::string text;
  int line;
  const char* says;
};

TEST(BoardFile, RefusesEveryMistakeWithItsLine) {
  const Mistake cases[] = {
      {"no CP437 form", "; euro\nCredit = 5 € a call\n", 2, "U+20AC has no code page 437 form"},
      {"control code", "Door 2 = ok\nDoor 3 = a\x1B[2Jb\n", 2, "U+001B would be a control code"},
      {"symbol of a control byte", "Credit = ← back\n", 1, "U+2190 would be a control code"},
      {"not UTF-8", "Credit = Caf\x82\n", 1, "not UTF-8 (byte \\x82 at column 4)"},
      {"credit too long", "\n\nCredit = " + std::string(74, 'c') + "\n", 3, "Credit is 74 characters long; at most 73"},
      {"door name too long", "Door 12 = " + std::string(26, 'n') + "\n", 1,
       "Door 12 is 26 characters long; at most 25"},
      {"unknown key", "Credit = x\nSysop = Ann\n", 2, "unknown key \"Sysop\""},
      {"door without a number", "Door = x\n", 1, "unknown key \"Door\""},
      {"repeated credit", "Credit = a\n# again\nCREDIT = b\n", 3, "Credit is given again (first on line 1)"},
      {"repeated door", "Door 5 = a\r\nDoor 05 = b\r\n", 2, "Door 5 is given again (first on line 1)"},
      {"door 0", "Door 0 = x\n", 1, "no door 0: doors are numbered 1 to 99"},
      {"door 100", "Door 1 = a\nDoor 100 = x\n", 2, "no door 100: doors are numbered 1 to 99"},
      {"door with a huge number", "Door 99999999999999999999 = x\n", 1, "doors are numbered 1 to 99"},
      {"no equals sign", "Credit The Board\n", 1, "not a \"Key = value\" line"},
      {"node 1 is the form's", "Node 1 = C:\\WC30\\ACTIVITY.001\n", 1, "no node 1: nodes are numbered 2 to 250"},
      {"node 251", "Node 2 = a\nNode 251 = b\n", 2, "no node 251: nodes are numbered 2 to 250"},
      {"node with a huge number", "Node 00000000000000000002000 = x\n", 1, "nodes are numbered 2 to 250"},
      {"repeated node", "Node 2 = a\nNode 002 = b\n", 2, "Node 2 is given again (first on line 1)"},
      {"node without a path", "Node 7 =\n", 1, "Node 7 has no path"},
      {"two nodes of one log", "Node 2 = WC30\\ACT.2\nNode 3 = wc30\\act.2\n", 2,
       "Node 3 names the log of Node 2 (line 1)"},
      {"node path too long", "Node 2 = " + std::string(256, 'p') + "\n", 1,
       "Node 2 is 256 characters long; at most 255"},
      {"control code in a node path", "Node 4 = a\tb\n", 1, "Node 4: the character U+0009"},
      {"no key", "= value\n", 1, "no key before the \"=\""},
  };
  for (const Mistake& c : cases) {
    const BoardFileRead read = ParseBoardFile(c.text);
    EXPECT_FALSE(read.Usable()) << c.name;
    EXPECT_EQ(read.line, c.line) << c.name;
    EXPECT_NE(read.problem.find(c.says), std::string::npos) << c.name << ": " << read.problem;
    // Nothing of a refused file is used.
    EXPECT_TRUE(read.board.ShippedCredit()) << c.name;
    // Some cases give a good Door 2, Door 5 or Node 2 line before the mistake; these checks prove
    // that what was already taken is dropped too.
    EXPECT_EQ(read.board.DoorName(2), "") << c.name;
    EXPECT_EQ(read.board.DoorName(5), "") << c.name;
    EXPECT_TRUE(read.board.nodeLogs.empty()) << c.name;
    // The line for standard error names the file and the line.
    const std::string told = BoardFileProblemLine(read);
    EXPECT_TRUE(told.starts_with("verla: VERLA.CFG (")) << told;
    EXPECT_NE(told.find(") line " + std::to_string(c.line) + ": "), std::string::npos) << told;
    // The message must stay printable ASCII even when it tells of a bad byte or character, which
    // is why those appear in forms such as \x82 or U+001B.
    for (const char ch : told) EXPECT_TRUE(ch >= 0x20 && ch < 0x7F) << c.name << ": " << told;
  }
}

class BoardFileOnDisk : public RunFixture {};

TEST_F(BoardFileOnDisk, NoBoardFileIsNoMistake) {
  const BoardFileRead read = ReadBoardFile();
  EXPECT_TRUE(read.Usable());
  // This is what sets a missing file apart from one that was read: parsed text gives a board that
  // is present.
  EXPECT_FALSE(read.board.present);
  EXPECT_TRUE(read.board.ShippedCredit());
}

TEST_F(BoardFileOnDisk, IsFoundInAnyLetterCaseAndReadWhole) {
  // More than one block of comments before the texts.
  std::string text;
  while (text.size() < 10000) text += "; a comment line of the sysop's\n";
  // The texts stand behind all the comments, so a read that stopped after its first block would
  // find neither.
  WriteFile("verla.cfg", text + "Credit = Far Board\nDoor 2 = Chess\n");
  const BoardFileRead read = ReadBoardFile();
  ASSERT_TRUE(read.Usable()) << read.problem;
  EXPECT_EQ(read.board.CreditText(), "Far Board");
  EXPECT_EQ(read.board.DoorName(2), "Chess");
}

TEST_F(BoardFileOnDisk, EveryFailedReadIsReportedWithItsError) {
  WriteFile("VERLA.CFG", "Credit = Far Board\n");
  bool usable = false;
  // A run without faults lists the file operations of one read; the loop then fails each of them
  // in turn, counting from 1.
  const std::vector<file::Op> trace = testing::TracedOperations([&] { usable = ReadBoardFile().Usable(); });
  ASSERT_TRUE(usable);
  // A short or empty trace would let the loop pass having tested next to nothing.
  ASSERT_GE(trace.size(), 3u);
  for (std::size_t n = 1; n <= trace.size(); ++n) {
    file::ClearFaults();
    file::InjectFaultAtOperation(static_cast<int>(n), file::kAccessDenied);
    const BoardFileRead read = ReadBoardFile();
    EXPECT_EQ(read.error, file::kAccessDenied) << "operation " << n << " " << file::OpName(trace[n - 1]);
    EXPECT_FALSE(read.Usable());
    EXPECT_TRUE(read.board.ShippedCredit());
    // Nothing was parsed, so the message gives the error and no line number.
    EXPECT_EQ(BoardFileProblemLine(read), "verla: cannot read the board file VERLA.CFG (" +
                                              fs::current_path().string() + "/VERLA.CFG): access denied");
  }
  // A fault left set must not reach the tests that run after this one.
  file::ClearFaults();
}

// Only a regular file of at most 64 KiB is read: a FIFO without a writer is
// refused at once instead of waited on, a device is not read to fill
// memory, and a larger file is refused from its size, none of it read.
TEST_F(BoardFileOnDisk, OnlyARegularFileOfAtMost64KiBIsRead) {
  const std::string comment = "; a comment\n";
  std::string fits = "Credit = Far Board\n";
  while (fits.size() + comment.size() <= static_cast<std::size_t>(kMostBoardFileBytes)) fits += comment;
  // Brings the file to exactly the limit. The credit line is 19 bytes and 5459 comments of 12 make
  // 65527, so 9 line ends are added to reach 65536; blank lines change nothing in what is read.
  fits.append(static_cast<std::size_t>(kMostBoardFileBytes) - fits.size(), '\n');
  const struct Case {
    const char* what;
    std::function<void()> make;
    const char* refusal;  // empty: read
  } cases[] = {
      {"64 KiB", [&] { WriteFile("VERLA.CFG", fits); }, ""},
      {"one byte more", [&] { WriteFile("VERLA.CFG", fits + "\n"); },
       "is too large: 65537 bytes, where at most 65536 are read"},
      {"1 GiB (sparse)",
       [&] {
         // Growing an empty file sets its size without writing the data, so the case costs almost
         // no disk space.
         WriteFile("VERLA.CFG", "");
         fs::resize_file(scratch / "VERLA.CFG", std::uintmax_t{1} << 30);
       },
       "is too large: 1073741824 bytes, where at most 65536 are read"},
      {"a FIFO nobody writes", [&] { ASSERT_EQ(mkfifo((scratch / "VERLA.CFG").c_str(), 0600), 0); },
       "is not a regular file"},
      {"a link to /dev/zero", [&] { fs::create_symlink("/dev/zero", scratch / "VERLA.CFG"); }, "is not a regular file"},
      {"a link to /dev/urandom", [&] { fs::create_symlink("/dev/urandom", scratch / "VERLA.CFG"); },
       "is not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Making a FIFO or a link fails where the name is taken. The removal takes away a link itself,
    // not the device behind it, and does nothing in the first round, when there is no file.
    fs::remove(scratch / "VERLA.CFG");
    c.make();
    const BoardFileRead read = ReadBoardFile();
    if (*c.refusal == '\0') {
      ASSERT_TRUE(read.Usable()) << read.problem << read.refusal;
      EXPECT_EQ(read.board.CreditText(), "Far Board");
      continue;
    }
    EXPECT_FALSE(read.Usable());
    // A refusal is not a failed operation, so the error stays 0 and the reason is told in words.
    EXPECT_EQ(read.error, 0);
    EXPECT_TRUE(read.board.ShippedCredit());
    EXPECT_EQ(BoardFileProblemLine(read),
              "verla: the board file VERLA.CFG (" + fs::current_path().string() + "/VERLA.CFG) " + c.refusal);
  }
}

TEST_F(BoardFileOnDisk, DoorNamesGoToTheirPlaceInTheRecord) {
  const BoardFileRead read = ParseBoardFile("Door 1 = Chess\nDoor 99 = Caf\xC3\xA9\n");
  ASSERT_TRUE(read.Usable());
  ConfigRecord record{};
  // Gives door 2 a name beforehand, so that the check below can see it being emptied.
  record.DoorName(2).Assign("older name");
  ApplyDoorNames(read.board, record);
  std::uint8_t bytes[kConfigRecordSize];
  EncodeConfig(record, bytes);
  // The length is passed because the record holds zero bytes, at which a plain C string would end.
  const std::string stored(reinterpret_cast<const char*>(bytes), kConfigRecordSize);
  // Names start at byte 132 in slots of 26: a length byte, then up to 25 characters. Door n is at
  // 132 + 26 * (n - 1), which puts door 99 at 2680.
  EXPECT_EQ(stored.substr(132, 6), std::string("\x05"
                                               "Chess"));
  EXPECT_EQ(stored[132 + 26], '\0');  // the board file names no door 2: empty
  EXPECT_EQ(stored.substr(132 + 26 * 98, 5), std::string("\x04"
                                                         "Caf\x82"));

  // Without a board file the record keeps the names it has.
  ApplyDoorNames(BoardFile{}, record);
  EXPECT_EQ(record.DoorName(1).Str(), "Chess");
}

}  // namespace
}  // namespace verla
