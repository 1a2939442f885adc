// The inventory of process-wide objects (run/process_state.h) against the
// code, both ways: every gName the program's code uses is listed, each with
// the file that holds it, and every listed object is still in that file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace verla {
namespace {

namespace fs = std::filesystem;
const fs::path kSource = fs::path(VERLA_SOURCE_DIR) / "src";

std::string ReadText(const fs::path& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The code without its comments and the contents of its literals, so a name
// a comment or a message mentions is not taken for an object.
std::string CodeOf(const std::string& text) {
  std::string code;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text.compare(i, 2, "//") == 0) {
      i = text.find('\n', i);
      if (i == std::string::npos) break;
      code += '\n';
    } else if (text.compare(i, 2, "/*") == 0) {
      i = text.find("*/", i + 2);
      if (i == std::string::npos) break;
      ++i;
    } else if (text[i] == '"' || text[i] == '\'') {
      const char quote = text[i];
      for (++i; i < text.size() && text[i] != quote; ++i)
        if (text[i] == '\\') ++i;
      code += ' ';
    } else {
      code += text[i];
    }
  }
  return code;
}

const std::regex kName(R"(\bg[A-Z][A-Za-z0-9_]*)");

std::set<std::string> NamesIn(const std::string& text) {
  std::set<std::string> names;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), kName); it != std::sregex_iterator(); ++it)
    names.insert(it->str());
  return names;
}

// Name -> file, from the table between the "object" heading and the first
// bare "//" line. A row that names no file continues the row above it.
std::map<std::string, std::string> Inventory() {
  std::istringstream header(ReadText(kSource / "run" / "process_state.h"));
  const std::regex fileColumn(R"(\s([a-z_]+/[a-z_]+\.(cpp|h))\s)");
  std::map<std::string, std::string> listed;
  std::string line, file;
  bool inTable = false;
  while (std::getline(header, line)) {
    if (!inTable) {
      inTable = line.starts_with("//   object");
      continue;
    }
    if (line == "//" || !line.starts_with("//")) break;
    std::smatch m;
    std::string names = line;
    if (std::regex_search(line, m, fileColumn)) {
      file = m[1];
      names = m.prefix();
    }
    for (const std::string& name : NamesIn(names)) listed[name] = file;
  }
  return listed;
}

TEST(ProcessState, TheInventoryListsEveryProcessWideObjectAndNoOther) {
  const std::map<std::string, std::string> listed = Inventory();
  ASSERT_GT(listed.size(), 20u) << "the table was not found in run/process_state.h";

  std::map<std::string, std::set<std::string>> usedIn;  // name -> files that use it
  for (const auto& entry : fs::recursive_directory_iterator(kSource)) {
    const std::string ext = entry.path().extension().string();
    if (ext != ".cpp" && ext != ".h") continue;
    const std::string relative = fs::relative(entry.path(), kSource).string();
    for (const std::string& name : NamesIn(CodeOf(ReadText(entry.path())))) usedIn[name].insert(relative);
  }

  for (const auto& [name, files] : usedIn)
    EXPECT_TRUE(listed.contains(name)) << name << " (in " << *files.begin() << ") is not in the inventory";
  for (const auto& [name, file] : listed) {
    const auto used = usedIn.find(name);
    EXPECT_TRUE(used != usedIn.end() && used->second.contains(file))
        << name << " is listed in " << (file.empty() ? "no file" : file) << " but not there";
  }
}

// The reading above sees through comments and literals, and only there.
TEST(ProcessState, CommentsAndLiteralsNameNoObject) {
  EXPECT_EQ(NamesIn(CodeOf("int gReal = 0; // gComment\n/* gBlock */ f(\"gText\", 'g'); gAfter++;")),
            (std::set<std::string>{"gReal", "gAfter"}));
}

}  // namespace
}  // namespace verla
