// The log scanner on arbitrary bytes: the fast line rules must give exactly
// what the rule-by-rule form gives, line after line, and never crash.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "records/activity_tallies.h"
#include "analysis/line_rules.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static verla::ActivityTallies fast, reference;
  std::memset(static_cast<void*>(&fast), 0, sizeof fast);
  std::memset(static_cast<void*>(&reference), 0, sizeof reference);
  bool fastTaken = false, referenceTaken = false;

  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // Lines as the log reader gives them: up to CR, CR LF as one end, Ctrl-Z
  // ends the file, the first 255 bytes kept.
  std::size_t pos = 0;
  while (pos < bytes.size() && bytes[pos] != '\x1A') {
    std::size_t end = pos;
    while (end < bytes.size() && bytes[end] != '\r' && bytes[end] != '\x1A') ++end;
    std::string_view line = bytes.substr(pos, std::min<std::size_t>(end - pos, 255));
    verla::analysis::ApplyLineRules(line, fast, fastTaken);
    verla::analysis::ApplyLineRulesReference(line, reference, referenceTaken);
    if (std::memcmp(&fast, &reference, sizeof fast) != 0 || fastTaken != referenceTaken) std::abort();
    pos = end;
    if (pos < bytes.size() && bytes[pos] == '\r') {
      ++pos;
      if (pos < bytes.size() && bytes[pos] == '\n') ++pos;
    }
  }
  return 0;
}
