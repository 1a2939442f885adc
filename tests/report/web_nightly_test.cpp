// The nightly examples for the web under contrib/: the crontab line and the
// drop-in for the nightly service write the page and the JSON into the web
// server's folder, run the way cron and systemd start them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <string>

#include "e2e/form_driver.h"
#include "e2e/shell.h"
#include "support/seams/fixed_today.h"

namespace verla::report {
namespace {

namespace fs = std::filesystem;
using e2e::Quote;

const fs::path kSource = VERLA_SOURCE_DIR;
// The program as installed: found on the PATH by its name.
const fs::path kBinary = VERLA_SHIPPED_BINARY;

std::string Read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The crontab's job (after its five time fields), or the drop-in's last
// non-empty setting of a key.
std::string CrontabJob() {
  std::istringstream in(Read(kSource / "contrib/verla-web.crontab"));
  const std::regex job(R"(^\s*(\S+\s+){5}(.*\S)\s*$)");
  std::smatch m;
  std::string command;
  for (std::string line; std::getline(in, line);)
    if (!line.empty() && line[0] != '#' && !line.starts_with("PATH=") && std::regex_match(line, m, job)) command = m[2];
  return command;
}

std::string DropInSetting(const std::string& key) {
  std::istringstream in(Read(kSource / "contrib/verla-web.conf"));
  std::string value;
  for (std::string line; std::getline(in, line);)
    if (line.starts_with(key + "=") && line.size() > key.size() + 1) value = line.substr(key.size() + 1);
  return value;
}

TEST(WebNightly, TheShippedCommandLinesWriteThePageIntoTheWebFolder) {
  const struct {
    const char* what;
    std::string command;
  } cases[] = {{"crontab", CrontabJob()}, {"drop-in", DropInSetting("ExecStart")}};
  // The drop-in is the nightly run: on the backup day it backs the log up
  // and deletes it. The crontab refreshes the page beside the nightly run
  // and leaves the log and the backup drive alone. Both print nothing on a
  // night with nothing unusual (--quiet). The program as installed runs them
  // on a day without a backup; the backup day (the date the tests fix) is
  // run by the test program under the installed one's name.
  const CalendarDate day = e2e::acceptance::kTestToday;
  const std::string todayIs = std::string(kTestTodayVariable) + "=" + std::to_string(day.year) + "-" +
                              std::to_string(day.month) + "-" + std::to_string(day.day);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(c.command.starts_with("verla --batch")) << c.command;
    ASSERT_NE(c.command.find(" -C /srv/bbs "), std::string::npos) << c.command;
    ASSERT_NE(c.command.find("--history"), std::string::npos) << c.command;
    EXPECT_NE(c.command.find(" --quiet"), std::string::npos) << c.command;
    const bool backsUp = c.command.find(" --no-backup") == std::string::npos;
    EXPECT_EQ(backsUp, std::string(c.what) == "drop-in") << c.command;
    for (const bool backupDay : {false, true}) {
      SCOPED_TRACE(backupDay ? "the backup day" : "a day without a backup");
      e2e::ScratchDir scratch;
      const fs::path board = scratch.path() / "board", web = scratch.path() / "www", bin = scratch.path() / "bin";
      fs::copy(kSource / "demo", board, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
      std::string settings = e2e::acceptance::DefaultConfigBytes();
      if (backupDay) {
        settings[36] = static_cast<char>(day.dayOfWeek);  // BackupDay
        settings[37] = 0;                                 // KeepLog: delete the log after its backup
        settings[38] = 1;                                 // BackupDrive: A:
      }
      std::ofstream(board / "VERLA.SYS", std::ios::binary) << settings;
      const std::string log = Read(board / "WC30/ACTIVITY.001");
      fs::create_directories(web);
      fs::create_directories(bin);
      fs::create_symlink(backupDay ? fs::path(VERLA_BINARY) : kBinary, bin / "verla");
      const std::string command =
          std::regex_replace(std::regex_replace(c.command, std::regex("/srv/bbs"), Quote(board.string())),
                             std::regex("/var/www/html/bbs"), Quote(web.string()));
      const std::string path = bin.string() + ":/usr/bin:/bin";
      const e2e::Shell r =
          e2e::RunShell("cd / && env -i PATH=" + Quote(path) + (backupDay ? " " + todayIs : "") + " setsid " + command,
                        scratch.path());
      EXPECT_EQ(r.code, 0) << r.err;
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.err, "");
      const std::string page = Read(web / "index.html");
      EXPECT_NE(page.find("<h2>History</h2>"), std::string::npos);
      EXPECT_EQ(nlohmann::json::parse(Read(web / "stats.json"))["calls"]["total"], 80);
      if (!backupDay) {
        EXPECT_EQ(Read(board / "WC30/ACTIVITY.001"), log);
        continue;
      }
      const fs::path backup = board / "A:" / e2e::acceptance::TodaysBackupName();
      EXPECT_EQ(fs::exists(backup), backsUp);
      EXPECT_EQ(fs::exists(board / "WC30/ACTIVITY.001"), !backsUp);
      if (backsUp) {
        EXPECT_EQ(Read(backup), log);
      } else {
        EXPECT_EQ(Read(board / "WC30/ACTIVITY.001"), log);
      }
    }
  }
  // The sandboxed service may write the web folder it names.
  EXPECT_EQ(DropInSetting("ReadWritePaths"), "/var/www/html/bbs");
}

}  // namespace
}  // namespace verla::report
