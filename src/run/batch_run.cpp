#include "run/batch_run.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "analysis/scanner.h"
#include "backup/backup_log.h"
#include "common/clock.h"
#include "bulletin/bulletin_writer.h"
#include "console/console.h"
#include "file/dos_path.h"
#include "records/config_record.h"
#include "stop/stop.h"

namespace verla::run {

namespace {

// A path as the sysop wrote it in the form.
std::string Shown(const CountedString<30>& field, const char* whenEmpty) {
  const std::string name = file::PathFieldName(field);
  return name.empty() ? std::string(whenEmpty) : name;
}

// One line of the run's output, from the first column like the backup's.
void PrintLine(const std::string& text) {
  console::GotoXY(1, 3);
  console::Write(text);
  console::WriteLn();
}

bool SettingsFileMissing() {
  std::string host;
  if (file::ResolveDosPath(kConfigFileName, host) != 0) return true;
  return access(host.c_str(), F_OK) != 0 && errno == ENOENT;
}

std::string CurrentDirectory() {
  char buf[4096];
  if (getcwd(buf, sizeof buf) == nullptr) return ".";
  return buf;
}

}  // namespace

std::string NoSettingsSentence(const std::string& boardDir) {
  return "verla: the board in " + boardDir + " has no " + kConfigFileName +
         " yet; one interactive run of verla there answers the setup questions and saves it";
}

std::string ScanLine(const ConfigRecord& config, const ActivityTallies& tallies, std::int64_t lines) {
  std::string line = "Scanned the activity log " + Shown(config.ActivityLogPath, "(standard input)") + ": " +
                     std::to_string(lines) + (lines == 1 ? " line" : " lines");
  if (tallies.PeriodStart.Length() == 0) {
    line += ", no dated log-on line";
  } else if (tallies.PeriodEnd.Length() == 0) {
    line += ", reporting period from " + tallies.PeriodStart.Str();
  } else {
    line += ", reporting period " + tallies.PeriodStart.Str() + " to " + tallies.PeriodEnd.Str();
  }
  return line;
}

std::string RipBulletinLine(const ConfigRecord& config) {
  return "Wrote the RIP bulletin " + Shown(config.RipBulletinPath, "(standard output)");
}

std::string ColorBulletinLine(const ConfigRecord& config) {
  return "Wrote the colour bulletin " + Shown(config.ColorBulletinPath, "(standard output)");
}

bool BulletinOnStandardOutput(const ConfigRecord& config) {
  if (file::PathFieldName(config.ColorBulletinPath).empty()) return true;
  return config.NoRipBulletin == 0 && file::PathFieldName(config.RipBulletinPath).empty();
}

void BatchRunSequence(terminal::HeadlessBackend& backend) {
  if (SettingsFileMissing()) {
    const std::string sentence = NoSettingsSentence(CurrentDirectory()) + "\n";
    std::fputs(sentence.c_str(), stderr);
    std::fflush(stderr);
  }
  const ConfigRecord config = ReadConfigFile();
  if (BulletinOnStandardOutput(config)) backend.SetLinesFd(STDERR_FILENO);
  std::int64_t lines = 0;
  const ActivityTallies counts = analysis::ScanLog(config, &lines);
  PrintLine(ScanLine(config, counts, lines));
  bulletin::WriteBulletinFiles(config, counts);
  if (config.NoRipBulletin == 0) PrintLine(RipBulletinLine(config));
  PrintLine(ColorBulletinLine(config));
  backup::BackUp(config, Today());
  stop::StopRun(0, true);
}

}  // namespace verla::run
