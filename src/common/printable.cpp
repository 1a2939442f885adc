/*
 * Copies text byte by byte, replacing those outside 0x20 to 0x7E by four-character escapes.
 */
#include "common/printable.h"

#include <cstdio>

namespace verla {

std::string Printable(std::string_view text) {
  std::string out;
  for (const char ch : text) {
    // Unsigned, so 0xE9 formats as \xE9 and not as a sign-extended int.
    const auto byte = static_cast<unsigned char>(ch);
    if (byte >= 0x20 && byte < 0x7F) {
      out += ch;
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", byte);
      out += hex;
    }
  }
  return out;
}

}  // namespace verla
