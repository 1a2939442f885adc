#include "report/report_files.h"

#include "failure/runtime_error.h"
#include "file/file_ops.h"
#include "report/report_sites.h"

namespace verla::report {

namespace {

struct Sites {
  Location create, write, close;
};

void WriteWhole(std::string_view argument, std::string_view text, const Sites& at) {
  const std::string name = OutputName(argument);
  file::File out;
  CheckIo(file::CreateReplacement(out, name, static_cast<std::int64_t>(text.size())), at.create);
  CheckIo(file::WriteText(out, text), at.write);
  CheckIo(file::Close(out), at.close);
}

}  // namespace

std::string OutputName(std::string_view argument) { return argument == "-" ? std::string() : std::string(argument); }

void WriteStatsJson(std::string_view argument, std::string_view text) {
  WriteWhole(argument, text, {loc::kJsonCreate, loc::kJsonWrite, loc::kJsonClose});
}

void WriteStatsPage(std::string_view argument, std::string_view text) {
  WriteWhole(argument, text, {loc::kPageCreate, loc::kPageWrite, loc::kPageClose});
}

}  // namespace verla::report
