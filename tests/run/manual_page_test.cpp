// The manual page lists every call site's location with what it does, as
// the program says it in the line that tells what failed.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <regex>
#include <string>

#include "run/call_sites.h"

namespace verla {
namespace {

TEST(ManualPage, ListsEveryCallSiteWithWhatItDoes) {
  std::map<std::string, std::string> program;
  for (const Location& where : call_sites::kAll) {
    char id[16];
    std::snprintf(id, sizeof id, "%04X:%04X", static_cast<unsigned>(where.segment),
                  static_cast<unsigned>(where.offset));
    program[id] = where.doing;
  }

  std::ifstream page(VERLA_SOURCE_DIR "/doc/verla.1");
  ASSERT_TRUE(page) << "doc/verla.1";
  std::map<std::string, std::string> listed;
  const std::regex entry(R"(\.B ([0-9A-F]{4}:[0-9A-F]{4}))");
  std::string line, next;
  std::smatch m;
  while (std::getline(page, line)) {
    if (!std::regex_match(line, m, entry)) continue;
    ASSERT_TRUE(std::getline(page, next)) << line;
    EXPECT_FALSE(listed.contains(m[1])) << m[1] << " listed twice";
    listed[m[1]] = next;
  }
  EXPECT_EQ(listed, program);
}

}  // namespace
}  // namespace verla
