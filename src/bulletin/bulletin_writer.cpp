#include "bulletin/bulletin_writer.h"

#include <cstdint>
#include <string>
#include <vector>

#include "records/activity_tallies.h"
#include "records/locations.h"
#include "bulletin/bulletin_pages.h"
#include "bulletin/derived_figures.h"
#include "bulletin/rip_preamble.h"
#include "file/dos_error.h"
#include "file/dos_path.h"
#include "file/file_ops.h"
#include "records/config_record.h"
#include "records/runtime_error.h"

namespace verla {

namespace {
constexpr std::int16_t kLastPass = -1;
}  // namespace

void WriteBulletins() {
  bulletin::SetDerivedFigures(gTallies);
  // The record keeps the door names as page 4 shows them, filled to 25.
  bulletin::PadDoorNames(gConfig);

  // The RIP bulletin first when it is wanted, then the colour bulletin. A
  // bulletin replaces the old file only once it is complete, so a failed
  // write leaves the board's previous bulletin in place.
  // A bulletin must not take the place of the log it is made from, nor the
  // colour bulletin that of the RIP one written just before it.
  const std::string logName = file::PathFieldName(gConfig.ActivityLogPath);
  const std::string colourName = file::PathFieldName(gConfig.ColorBulletinPath);
  if (gConfig.NoRipBulletin == 0) {
    const std::string ripName = file::PathFieldName(gConfig.RipBulletinPath);
    if (file::SameFile(logName, ripName)) RuntimeError(file::kAccessDenied, bulletin::loc::kSameFile, ripName);
    if (file::SameFile(ripName, colourName))
      RuntimeError(file::kAccessDenied, bulletin::loc::kSameFile, colourName);
  }
  if (file::SameFile(logName, colourName)) RuntimeError(file::kAccessDenied, bulletin::loc::kSameFile, colourName);

  std::int16_t passFlag = 0;
  while (passFlag != kLastPass) {
    file::File out;
    if (gConfig.NoRipBulletin == 0) {
      CheckIo(file::CreateReplacement(out, file::PathFieldName(gConfig.RipBulletinPath)),
                   bulletin::loc::kRipCreate);
      for (std::string_view line : bulletin::kRipPreamble)
        CheckIo(file::WriteLine(out, line), bulletin::loc::kRipPreambleWrite);
      gConfig.NoRipBulletin = 1;
    } else {
      CheckIo(file::CreateReplacement(out, file::PathFieldName(gConfig.ColorBulletinPath)),
                   bulletin::loc::kColorCreate);
      passFlag = kLastPass;
    }
    for (const std::string& line : bulletin::BulletinPageLines(gTallies, gConfig))
      CheckIo(file::WriteLine(out, line), bulletin::loc::kPageWrite);
    CheckIo(file::Close(out), bulletin::loc::kClose);
  }
}

}  // namespace verla
