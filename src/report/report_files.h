#pragma once
// Writing the statistics file and page: each replaces the old file only once
// it is complete (file/file_ops.h), like the bulletins; "-" is standard
// output. A failed operation stops the run with its location.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace verla::report {

// The name a command-line file is opened by: "-" stands for standard output.
std::string OutputName(std::string_view argument);

// Stops the run with error 5, before anything is written, when the
// statistics file or page (command-line arguments, "-" for standard output)
// would take the place of one of the board's files (`kept`: DOS names, an
// empty one skipped) or of each other: by device and inode, or for a file
// not there yet by the place its name leads to.
void RefuseOutputsOver(const std::vector<std::string>& kept, const std::optional<std::string>& jsonArgument,
                       const std::optional<std::string>& pageArgument);

void WriteStatsJson(std::string_view argument, std::string_view text);
void WriteStatsPage(std::string_view argument, std::string_view text);

}  // namespace verla::report
