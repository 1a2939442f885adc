/*
 * Writes the statistics file and page through one shared helper, and checks beforehand that
 * neither would land on a file to be kept or on the other. That check must run before the writers,
 * which do not compare names themselves. The writers differ only in the locations they pass, so a
 * failure is reported for the right output and step.
 */
#include "report/report_files.h"

#include "failure/runtime_error.h"
#include "file/dos_error.h"
#include "file/file_ops.h"
#include "report/report_sites.h"

namespace verla::report {

namespace {

// Filled by position in the two writers, so the order of the fields matters.
struct Sites {
  Location create, write, close;
};

void WriteWhole(std::string_view argument, std::string_view text, const Sites& at) {
  const std::string name = OutputName(argument);
  file::File out;
  CheckIo(file::CreateReplacement(out, name, static_cast<std::int64_t>(text.size())), at.create);
  CheckIo(file::WriteText(out, text), at.write);
  // Closing is checked too, because a write error may show up only then.
  CheckIo(file::Close(out), at.close);
}

}  // namespace

void RefuseOutputsOver(const std::vector<std::string>& kept, const std::optional<std::string>& jsonArgument,
                       const std::optional<std::string>& pageArgument) {
  std::vector<std::string> outputs;
  // An argument not given and "-" are both left out, so two entries below mean two named files.
  for (const auto* argument : {&jsonArgument, &pageArgument})
    if (*argument && **argument != "-") outputs.push_back(**argument);
  for (const std::string& output : outputs)
    if (file::FirstSameFile(kept, output) != std::string::npos)
      RuntimeError(file::kAccessDenied, loc::kOverBoardFile, output);
  if (outputs.size() == 2 && file::SameFile(outputs[0], outputs[1]))
    RuntimeError(file::kAccessDenied, loc::kOverBoardFile, outputs[1]);
}

// Only the exact text "-" gives the empty name; "./-" still names a file.
std::string OutputName(std::string_view argument) { return argument == "-" ? std::string() : std::string(argument); }

void WriteStatsJson(std::string_view argument, std::string_view text) {
  WriteWhole(argument, text, {loc::kJsonCreate, loc::kJsonWrite, loc::kJsonClose});
}

void WriteStatsPage(std::string_view argument, std::string_view text) {
  WriteWhole(argument, text, {loc::kPageCreate, loc::kPageWrite, loc::kPageClose});
}

}  // namespace verla::report
