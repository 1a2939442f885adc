/*
 * Builds one StatsFacts from a finished bulletin, the settings record and a few values the caller
 * passes in. Texts go from code page 437 into UTF-8 on the way, all but the RIP lines. The fields
 * for nodes, backup, warnings and history are not set here and keep their defaults.
 */
#include "report/gather_facts.h"

#include <algorithm>
#include <iterator>

#include "bulletin/rip_preamble.h"
#include "common/cp437.h"
#include "file/dos_path.h"
#include "file/file_ops.h"

namespace verla::report {

namespace {

std::string TrimmedRight(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

}  // namespace

std::string BoardNameOf(std::string_view creditLine) {
  // Without two spaces find gives npos, and substr then takes the whole line.
  const std::size_t gap = creditLine.find("  ");
  return std::string(creditLine.substr(0, gap));
}

std::vector<std::vector<std::string>> PagesAsShown(const bulletin::BulletinPages& pages) {
  std::vector<std::vector<std::string>> shown;
  for (const std::vector<std::string>& page : pages) {
    std::vector<std::string>& lines = shown.emplace_back();
    for (const std::string& line : page) lines.push_back(Cp437ToUtf8(line));
  }
  return shown;
}

StatsFacts GatherFacts(const ConfigRecord& config, const bulletin::Bulletin& bulletin, std::int64_t logLines,
                       std::string_view creditText, std::string_view programVersion, WallTime made) {
  StatsFacts facts;
  const ActivityTallies& tallies = facts.tallies = bulletin.figures;
  facts.periodStart = Cp437ToUtf8(tallies.PeriodStart.Str());
  facts.periodEnd = Cp437ToUtf8(tallies.PeriodEnd.Str());
  facts.creditLine = Cp437ToUtf8(creditText);
  // Cut from the credit line just converted, so that line must be set first.
  facts.boardName = BoardNameOf(facts.creditLine);
  // A count above kMaxDoors is cut to it; zero or less lists no door.
  const int doors = std::min<int>(config.DoorCount, kMaxDoors);
  for (int d = 1; d <= doors; ++d)
    facts.doors.push_back({d, TrimmedRight(Cp437ToUtf8(config.DoorName(d).Str())), tallies.DoorUse(d)});
  facts.log.name = file::PathFieldName(config.ActivityLogPath);
  facts.log.lines = logLines;
  if (!facts.log.name.empty()) {
    file::FileStamp stamp;
    // A log that cannot be looked up leaves bytes unset, which stands for unknown.
    if (file::StatName(facts.log.name, stamp) == 0) facts.log.bytes = stamp.size;
  }
  facts.programVersion = programVersion;
  facts.made = made;
  facts.bulletinPages = PagesAsShown(bulletin.pages);
  if (config.NoRipBulletin == 0)
    facts.ripCommands.assign(std::begin(bulletin::kRipPreamble), std::end(bulletin::kRipPreamble));
  return facts;
}

}  // namespace verla::report
