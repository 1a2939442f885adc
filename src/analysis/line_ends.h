#pragma once
// What the line ends of a log say about where it has been. The board ends
// its lines with CR (CR LF); a log that went through a tool that converts
// line ends has LF alone, and the scan reads it as one line.
#include <string_view>

namespace verla::analysis {

// Whether the log named by dosName holds a line feed but not one carriage
// return before its end (or its first Ctrl-Z). Only a regular file is
// looked at (standard input, a pipe or a device cannot be read twice); a
// read that fails gives false, as this is only a hint for the sysop.
bool LooksConvertedToLf(std::string_view dosName);

}  // namespace verla::analysis
