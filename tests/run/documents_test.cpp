// The README and the manual page as a sysop and CI read them: the README
// opens with the two commands CI takes from it, its links and those of the
// notes under doc/ name files of the tree, and the manual page's FILES
// section names every file shipped for the nightly run.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace verla {
namespace {

namespace fs = std::filesystem;
const fs::path kSource = VERLA_SOURCE_DIR;

std::string ReadWhole(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(Readme, OpensWithTheDemoAndTheTestCommand) {
  std::istringstream readme(ReadWhole(kSource / "README.md"));
  std::vector<std::string> head;
  for (std::string line; head.size() < 6 && std::getline(readme, line);) head.push_back(line);
  ASSERT_EQ(head.size(), 6u);
  EXPECT_EQ(head[0], "# verla");
  EXPECT_EQ(head[2], "```sh");
  EXPECT_TRUE(head[3].starts_with("./scripts/demo.sh ")) << head[3];
  EXPECT_TRUE(head[4].starts_with("./scripts/test.sh ")) << head[4];
  EXPECT_EQ(head[5], "```");
  for (const char* script : {"scripts/demo.sh", "scripts/test.sh"})
    EXPECT_NE(fs::status(kSource / script).permissions() & fs::perms::owner_exec, fs::perms::none) << script;
}

// The README stays a sysop's page (the measurements and the design notes
// live under doc/).
TEST(Readme, StaysWithinTwoHundredAndFiftyLines) {
  const std::string readme = ReadWhole(kSource / "README.md");
  EXPECT_LE(std::count(readme.begin(), readme.end(), '\n'), 250);
}

// Every relative link of the README and of the notes beside it names a file
// of the tree (a note moved or renamed leaves no link behind).
TEST(Readme, EveryLinkNamesAFile) {
  std::vector<fs::path> documents = {kSource / "README.md"};
  for (const auto& entry : fs::directory_iterator(kSource / "doc"))
    if (entry.path().extension() == ".md") documents.push_back(entry.path());
  const std::regex link(R"(\]\(([^)\s]+)\))");
  for (const fs::path& document : documents) {
    const std::string text = ReadWhole(document);
    ASSERT_FALSE(text.empty()) << document;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), link); it != std::sregex_iterator(); ++it) {
      const std::string target = (*it)[1];
      if (target.find("://") != std::string::npos || target.starts_with("#")) continue;
      EXPECT_TRUE(fs::exists(document.parent_path() / target.substr(0, target.find('#'))))
          << document.filename() << " links " << target;
    }
  }
}

// The manual page's sections, each once, and its FILES naming every file
// of contrib/ (which is installed beside the README).
TEST(ManualPage, NamesEveryShippedNightlyFileUnderFiles) {
  std::istringstream page(ReadWhole(kSource / "doc/verla.1"));
  std::vector<std::string> sections;
  std::string files;
  for (std::string line; std::getline(page, line);) {
    if (line.starts_with(".SH ")) {
      sections.push_back(line.substr(4));
    } else if (!sections.empty() && sections.back() == "FILES") {
      files += line + "\n";
    }
  }
  for (const char* wanted : {"FILES", "NOTES", "EXAMPLES", "SEE ALSO"})
    EXPECT_EQ(std::count(sections.begin(), sections.end(), wanted), 1) << wanted;
  for (const auto& entry : fs::directory_iterator(kSource / "contrib")) {
    std::string name = entry.path().filename().string();
    // The page writes a hyphen as \-.
    name = std::regex_replace(name, std::regex("-"), "\\-");
    EXPECT_NE(files.find(name), std::string::npos) << entry.path().filename() << " is not under FILES";
  }
}

}  // namespace
}  // namespace verla
