// The manual page renders clean: no groff warning, no eaten or visible font
// escape, no words run together.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "e2e/manual_page_check.h"

namespace verla::e2e {
namespace {

namespace fs = std::filesystem;

std::string Joined(const std::vector<std::string>& lines) {
  std::string all;
  for (const std::string& l : lines) all += l + "\n";
  return all;
}

TEST(ManualPageRendering, TheShippedPageHasNoFault) {
  ASSERT_TRUE(Have("man")) << "man is not installed (scripts/deps.sh installs man-db)";
  ScratchDir scratch;
  ASSERT_FALSE(scratch.path().empty());
  const std::vector<std::string> faults = ManualPageFaults(VERLA_SOURCE_DIR "/doc/verla.1", scratch.path());
  EXPECT_TRUE(faults.empty()) << Joined(faults);
}

// Each fault the check looks for, in a page of a few lines: the check finds
// it, and the same page written right passes.
TEST(ManualPageRendering, TheCheckFindsEachFault) {
  ASSERT_TRUE(Have("man"));
  const std::string head = ".TH T 1\n.SH NAME\nt \\- a test\n.SH OPTIONS\n.TP\n";
  const struct {
    const char* what;
    std::string wrong, right, found;
  } cases[] = {
      {"a font escape eaten into a form feed", "\\fB\\-C\\fR \x0cIDIR\x0cR\nChange.\n",
       "\\fB\\-C\\fR \\fIDIR\\fR\nChange.\n", "control byte 12"},
      {"a font escape doubled, so shown", "\\fB\\-C\\fR \\\\fIDIR\\\\fR\nChange.\n",
       "\\fB\\-C\\fR \\fIDIR\\fR\nChange.\n", "font escape shown"},
      {"a sentence after .BR", ".B \\-C\nwith\n.BR \\-\\-strict ). Paths are shown\n",
       ".B \\-C\nwith\n.BR \\-\\-strict ).\nPaths are shown\n", "words run together"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir scratch;
    ASSERT_FALSE(scratch.path().empty());
    const fs::path wrong = scratch.path() / "wrong.1", right = scratch.path() / "right.1";
    std::ofstream(wrong, std::ios::binary) << head << c.wrong;
    std::ofstream(right, std::ios::binary) << head << c.right;
    const std::string found = Joined(ManualPageFaults(wrong, scratch.path()));
    EXPECT_NE(found.find(c.found), std::string::npos) << found;
    EXPECT_EQ(Joined(ManualPageFaults(right, scratch.path())), "");
  }
}

}  // namespace
}  // namespace verla::e2e
