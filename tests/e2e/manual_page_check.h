#pragma once
// What goes wrong in a manual page's source without groff saying so: a
// font escape eaten on its way into the file (a "\f" turned into a form
// feed by a tool that read it as an escape, rendered as "IDIRR"), a font
// escape shown as text, and words run together by an alternating-font
// request (.BR, .IR, ...) given a sentence instead of its words. Each fault
// found is one line.
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/shell.h"

namespace verla::e2e {

// `page` is the source (compressed with gzip when its name ends in .gz);
// the rendering runs in `scratch`.
inline std::vector<std::string> ManualPageFaults(const std::filesystem::path& page,
                                                 const std::filesystem::path& scratch) {
  std::vector<std::string> faults;
  const Shell source = RunShell((page.extension() == ".gz" ? "gzip -dc " : "cat ") + Quote(page.string()), scratch);
  if (source.code != 0) return {"cannot read " + page.string() + ": " + source.err};
  int line = 1;
  for (const char c : source.out) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\n') {
      ++line;
    } else if (byte < 0x20 || byte == 0x7f) {
      faults.push_back("line " + std::to_string(line) + ": control byte " + std::to_string(byte) + " in the source");
    }
  }

  const Shell shown = RunShell("LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings=w -l " + Quote(page.string()), scratch);
  if (shown.code != 0 || !shown.err.empty())
    faults.push_back("man --warnings: exit " + std::to_string(shown.code) + ": " + shown.err);
  const std::regex escapeShown(R"(\\f[BIRP(\[])");
  const std::regex runTogether(R"([a-z)][.,;:][A-Z][a-z]+)");
  std::istringstream rendered(shown.out);
  line = 0;
  for (std::string text; std::getline(rendered, text);) {
    ++line;
    std::smatch m;
    if (std::regex_search(text, m, escapeShown))
      faults.push_back("rendered line " + std::to_string(line) + ": font escape shown: " + text);
    if (std::regex_search(text, m, runTogether))
      faults.push_back("rendered line " + std::to_string(line) + ": words run together (" + m.str() + "): " + text);
  }
  return faults;
}

}  // namespace verla::e2e
