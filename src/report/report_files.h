#pragma once
// Writing the statistics file and page: each replaces the old file only once
// it is complete (file/file_ops.h), like the bulletins; "-" is standard
// output. A failed operation stops the run with its location.
#include <string>
#include <string_view>

namespace verla::report {

// The name a command-line file is opened by: "-" stands for standard output.
std::string OutputName(std::string_view argument);

void WriteStatsJson(std::string_view argument, std::string_view text);
void WriteStatsPage(std::string_view argument, std::string_view text);

}  // namespace verla::report
