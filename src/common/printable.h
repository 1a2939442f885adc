#pragma once
// Text as a message on standard error may show it.
#include <string>
#include <string_view>

namespace verla {

// Every byte that is not printable ASCII is written as \xNN, so no byte of a
// name from a file or an argument reaches the terminal as a control code.
std::string Printable(std::string_view text);

}  // namespace verla
