#pragma once
// Create or truncate a file in place, as a DOS program does (the program
// itself writes every file through CreateReplacement).
#include <string_view>

#include "file/file_ops.h"

namespace verla::file {

[[nodiscard]] int Create(File& f, std::string_view dosName);

}  // namespace verla::file
