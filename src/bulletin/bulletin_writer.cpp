#include "bulletin/bulletin_writer.h"

#include <memory>
#include <string>
#include <vector>

#include "bulletin/bulletin_pages.h"
#include "bulletin/bulletin_sites.h"
#include "bulletin/derived_figures.h"
#include "bulletin/rip_preamble.h"
#include "failure/runtime_error.h"
#include "file/dos_error.h"
#include "file/dos_path.h"
#include "file/file_ops.h"
#include "records/activity_tallies.h"
#include "records/config_record.h"

namespace verla {

namespace bulletin {

namespace {

// One bulletin file: created as a replacement, the head lines, the four pages.
void WriteOne(const std::string& name, bool rip, const BulletinPages& pages) {
  file::File out;
  CheckIo(file::CreateReplacement(out, name), rip ? loc::kRipCreate : loc::kColorCreate);
  if (rip)
    for (std::string_view line : kRipPreamble) CheckIo(file::WriteLine(out, line), loc::kRipPreambleWrite);
  ForEachFileLine(pages, [&out](std::string_view line) { CheckIo(file::WriteLine(out, line), loc::kPageWrite); });
  CheckIo(file::Close(out), loc::kClose);
}

}  // namespace

Bulletin MakeBulletin(const ConfigRecord& config, const ActivityTallies& counts, std::string_view creditText) {
  Bulletin bulletin;
  bulletin.figures = counts;
  SetDerivedFigures(bulletin.figures);
  // Page 4 shows the door names filled to 25.
  auto shown = std::make_unique<ConfigRecord>(config);
  PadDoorNames(*shown);
  bulletin.pages = PagesOf(bulletin.figures, *shown, creditText);
  return bulletin;
}

void WriteBulletinFiles(const ConfigRecord& config, const Bulletin& bulletin) {
  // A bulletin must not take the place of the log it is made from, nor of
  // the settings the next run reads. A RIP path that leads to the colour
  // bulletin is written in turn like any other: the RIP bulletin, then the
  // colour one over it.
  const bool rip = config.NoRipBulletin == 0;
  const std::string logName = file::PathFieldName(config.ActivityLogPath);
  const std::string ripName = file::PathFieldName(config.RipBulletinPath);
  const std::string colourName = file::PathFieldName(config.ColorBulletinPath);
  const auto refuseOver = [](const std::string& kept, const std::string& written) {
    if (file::SameFile(kept, written)) RuntimeError(file::kAccessDenied, loc::kSameFile, written);
  };
  if (rip) {
    refuseOver(logName, ripName);
    refuseOver(kConfigFileName, ripName);
  }
  refuseOver(logName, colourName);
  refuseOver(kConfigFileName, colourName);

  // The RIP bulletin first when it is wanted, then the colour bulletin, with
  // the same pages. A bulletin replaces the old file only once it is
  // complete, so a failed write leaves the board's previous bulletin in place.
  if (rip) WriteOne(ripName, true, bulletin.pages);
  WriteOne(colourName, false, bulletin.pages);
}

Bulletin WriteBulletinFiles(const ConfigRecord& config, const ActivityTallies& counts, std::string_view creditText) {
  Bulletin bulletin = MakeBulletin(config, counts, creditText);
  WriteBulletinFiles(config, bulletin);
  return bulletin;
}

}  // namespace bulletin

void WriteBulletins(std::string_view creditText) {
  const bulletin::Bulletin bulletin = bulletin::MakeBulletin(gConfig, gTallies, creditText);
  gTallies = bulletin.figures;
  bulletin::WriteBulletinFiles(gConfig, bulletin);
}

}  // namespace verla
