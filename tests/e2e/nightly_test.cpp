// The nightly run as shipped under contrib/: the crontab line and the
// systemd service run a board the way cron and systemd start them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "e2e/form_driver.h"
#include "e2e/shell.h"

namespace verla::e2e {
namespace {

namespace fs = std::filesystem;

const fs::path kSource = VERLA_SOURCE_DIR;
// The program as installed: found on the PATH by its name.
const fs::path kBinary = VERLA_SHIPPED_BINARY;

// The demo board with VERLA.SYS as an interactive run with every answer at
// its default saves it.
fs::path PrepareBoard(const fs::path& scratch) {
  const fs::path board = scratch / "board";
  fs::copy(kSource / "demo", board, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  std::ofstream(board / "VERLA.SYS", std::ios::binary) << acceptance::DefaultConfigBytes();
  return board;
}

// The command of the crontab's job line (after its five time fields), and
// the PATH the crontab sets.
void CrontabJob(std::string& path, std::string& command) {
  std::istringstream in(ReadWhole(kSource / "contrib/verla.crontab"));
  std::string line;
  const std::regex job(R"(^\s*(\S+\s+){5}(.*\S)\s*$)");
  std::smatch m;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    if (line.starts_with("PATH=")) {
      path = line.substr(5);
    } else if (std::regex_match(line, m, job)) {
      command = m[2];
    }
  }
}

// The value of a setting of the service (the last, as systemd takes it).
std::string ServiceSetting(const std::string& key) {
  std::istringstream in(ReadWhole(kSource / "contrib/verla-nightly.service"));
  std::string line, value;
  while (std::getline(in, line))
    if (line.starts_with(key + "=")) value = line.substr(key.size() + 1);
  return value;
}

// Each shipped command line runs a board unattended: no terminal, no TERM,
// an environment holding only PATH, as cron and systemd start it. The board
// directory /srv/bbs the files name is the test's board; verla is found on
// the PATH the way the installed one would be.
TEST(Nightly, TheShippedCommandLinesRunTheBoard) {
  std::string cronPath, cronCommand;
  CrontabJob(cronPath, cronCommand);
  ASSERT_FALSE(cronPath.empty()) << "the crontab sets PATH (cron's own lacks /usr/local/bin)";
  EXPECT_NE(cronPath.find("/usr/local/bin"), std::string::npos) << cronPath;
  EXPECT_NE(cronPath.find("/usr/bin"), std::string::npos) << cronPath;
  const struct {
    const char* what;
    std::string command;
  } cases[] = {
      {"crontab", cronCommand},
      {"systemd service", ServiceSetting("ExecStart")},
  };
  // Quiet: a night with nothing unusual prints nothing (cron mails nothing,
  // the journal stays empty); a warning comes through.
  const std::string shippedCredit =
      "The credit line on pages 2 to 4 is the shipped example; a line \"Credit = ...\" in VERLA.CFG beside "
      "VERLA.SYS sets the board's own\n";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(c.command.starts_with("verla ")) << c.command;
    EXPECT_NE(c.command.find(" --quiet"), std::string::npos) << c.command;
    const std::size_t at = c.command.find("/srv/bbs");
    ASSERT_NE(at, std::string::npos) << c.command;
    for (const bool withBoardFile : {true, false}) {
      SCOPED_TRACE(withBoardFile ? "the demo board" : "no VERLA.CFG");
      ScratchDir scratch;
      ASSERT_FALSE(scratch.path().empty());
      const fs::path board = PrepareBoard(scratch.path());
      if (!withBoardFile) fs::remove(board / "VERLA.CFG");
      std::string command = c.command;
      command.replace(at, 8, Quote(board.string()));
      const std::string path = kBinary.parent_path().string() + ":" + (cronPath.empty() ? "/usr/bin:/bin" : cronPath);
      const Shell r = RunShell("cd / && env -i PATH=" + Quote(path) + " setsid " + command, scratch.path());
      EXPECT_EQ(r.code, 0) << r.err;
      EXPECT_EQ(r.out, withBoardFile ? "" : shippedCredit);
      EXPECT_EQ(r.err, "");
      EXPECT_TRUE(fs::exists(board / "WC30/BULL1.BBS"));
    }
  }
}

// The service may write only what ReadWritePaths= names: the board
// directory of its command line must be one of them, and it runs as a user
// of its own, never root.
TEST(Nightly, TheServiceMayWriteItsBoardAndRunsAsTheBoardsUser) {
  const std::string command = ServiceSetting("ExecStart");
  std::smatch m;
  ASSERT_TRUE(std::regex_search(command, m, std::regex(R"(-C (\S+))"))) << command;
  const std::string board = m[1];
  std::istringstream paths(ServiceSetting("ReadWritePaths"));
  bool named = false;
  for (std::string p; paths >> p;) named = named || p == board || p == "-" + board;
  EXPECT_TRUE(named) << board << " is not in ReadWritePaths=" << ServiceSetting("ReadWritePaths");
  EXPECT_EQ(ServiceSetting("ProtectSystem"), "strict");
  const std::string user = ServiceSetting("User");
  EXPECT_FALSE(user.empty() || user == "root" || user == "0") << "User=" << user;
}

}  // namespace
}  // namespace verla::e2e
