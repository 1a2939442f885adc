// The Debian package built with cpack from the install rules, and the
// install rules themselves. Run only when asked (ctest -L package, as
// scripts/test.sh does): lintian judges the package; dpkg installs it into a
// scratch root of the test's own (its own database and log, never the
// system's) and removes it again; systemd-analyze checks the nightly units
// as installed there. Everything lives in a scratch folder inside the build
// folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/manual_page_check.h"
#include "e2e/shell.h"

namespace verla::e2e {
namespace {

namespace fs = std::filesystem;

const fs::path kSource = VERLA_SOURCE_DIR;
const fs::path kBuild = fs::path(VERLA_SHIPPED_BINARY).parent_path();

// The version as the form shows it ("Verla v3.00"): --version, the manual
// page and the package say the same.
constexpr const char* kVersion = "3.00";

std::string Joined(const std::vector<std::string>& lines) {
  std::string all;
  for (const std::string& l : lines) all += l + "\n";
  return all;
}

// A gzip file made with -n: no file name inside and no time stamp, so the
// same text always gives the same bytes.
bool GzipWithoutNameOrTime(const fs::path& file) {
  const std::string bytes = ReadWhole(file);
  if (bytes.size() < 10 || static_cast<unsigned char>(bytes[0]) != 0x1f || static_cast<unsigned char>(bytes[1]) != 0x8b)
    return false;
  const bool named = (static_cast<unsigned char>(bytes[3]) & 0x08) != 0;
  return !named && bytes.substr(4, 4) == std::string(4, '\0');
}

// The relative links and pictures of a Markdown file that name no file
// beside it.
std::vector<std::string> DanglingLinks(const fs::path& markdown) {
  std::vector<std::string> dangling;
  const std::string text = ReadWhole(markdown);
  const std::regex link(R"(\]\(([^)\s]+)\))");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), link); it != std::sregex_iterator(); ++it) {
    const std::string target = (*it)[1];
    if (target.find("://") != std::string::npos || target.starts_with("#") || target.starts_with("mailto:")) continue;
    const std::string file = target.substr(0, target.find('#'));
    if (!fs::exists(markdown.parent_path() / file)) dangling.push_back(target);
  }
  return dangling;
}

class Package : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"cpack", "dpkg", "dpkg-deb", "lintian", "systemd-analyze", "man", "gzip", "nm", "strings"})
      ASSERT_TRUE(Have(tool)) << tool << " is not installed (VERLA_WITH_PACKAGE=1 scripts/deps.sh installs it)";
    ASSERT_FALSE(scratch_.path().empty());
    const fs::path config = kBuild / "CPackConfig.cmake";
    ASSERT_TRUE(fs::exists(config)) << config;
    const Shell built = Run("cpack -G DEB --config " + Quote(config.string()) + " -B " + Quote(At("deb")));
    ASSERT_EQ(built.code, 0) << built.out << built.err;
    for (const auto& entry : fs::directory_iterator(scratch_.path() / "deb"))
      if (entry.path().extension() == ".deb") debs_.push_back(entry.path());
    ASSERT_EQ(debs_.size(), 1u);
    deb_ = Quote(debs_[0].string());
  }

  Shell Run(const std::string& command) { return RunShell(command, scratch_.path()); }
  std::string At(const std::string& relative) const { return (scratch_.path() / relative).string(); }

  // dpkg on the scratch root: its database under root/var/lib/dpkg, its log
  // in the scratch folder; as any user (the files then stay the user's), with
  // the system directories dpkg looks for its helpers in.
  Shell Dpkg(const std::string& arguments) {
    return Run("PATH=\"$PATH:/usr/sbin:/sbin\" dpkg --force-not-root --root=" + Quote(root_.string()) +
               " --log=" + Quote(At("dpkg.log")) + " " + arguments);
  }

  // Installs the package into the scratch root. The root holds none of the
  // libraries the package depends on (the binary runs on the system's).
  void Install() {
    fs::create_directories(root_ / "var/lib/dpkg/info");
    fs::create_directories(root_ / "var/lib/dpkg/updates");
    std::ofstream(root_ / "var/lib/dpkg/status").flush();
    const Shell installed = Dpkg("--force-depends -i " + deb_);
    ASSERT_EQ(installed.code, 0) << installed.out << installed.err;
  }

  ScratchDir scratch_{kBuild};
  const fs::path root_ = scratch_.path() / "root";
  std::vector<fs::path> debs_;
  std::string deb_;
};

TEST_F(Package, LintianReportsNoErrorOrWarning) {
  // lintian leaves files of its own in the temporary folder (mldbm-elf-*):
  // it is given one inside the scratch folder.
  const Shell lint = Run("mkdir -p lintian-tmp && TMPDIR=\"$PWD/lintian-tmp\" lintian --fail-on error,warning " + deb_);
  EXPECT_EQ(lint.code, 0) << lint.out << lint.err;
  std::istringstream lines(lint.out);
  for (std::string line; std::getline(lines, line);)
    EXPECT_FALSE(line.starts_with("E: ") || line.starts_with("W: ")) << line;
}

// The control fields name one version, a maintainer to write to and a real
// description; the program, its manual page and its changelog say the same
// version.
TEST_F(Package, OneVersionInTheProgramThePageAndThePackage) {
  const Shell fields = Run("dpkg-deb -f " + deb_ + " Version Maintainer Description");
  ASSERT_EQ(fields.code, 0) << fields.err;
  EXPECT_NE(fields.out.find(std::string("Version: ") + kVersion + "\n"), std::string::npos) << fields.out;
  EXPECT_TRUE(std::regex_search(fields.out, std::regex(R"(\nMaintainer: [^<>\n]+ <[^@<>\s]+@[^@<>\s]+\.[a-z]+>\n)")))
      << fields.out;
  EXPECT_TRUE(std::regex_search(fields.out, std::regex(R"(\nDescription: [^\n]+\n( [^\n]+\n){3,})"))) << fields.out;

  Install();
  const Shell version = Run(Quote((root_ / "usr/bin/verla").string()) + " --version");
  EXPECT_EQ(version.code, 0);
  EXPECT_EQ(version.out, std::string("verla ") + kVersion + "\nCopyright (c) 2026 the Verla project. MIT License.\n");
  const Shell page = Run("gzip -dc " + Quote((root_ / "usr/share/man/man1/verla.1.gz").string()));
  EXPECT_TRUE(page.out.starts_with(std::string(".TH VERLA 1 \"December 2026\" \"verla ") + kVersion + "\""))
      << page.out.substr(0, 80);
  const Shell changes = Run("gzip -dc " + Quote((root_ / "usr/share/doc/verla/changelog.gz").string()));
  EXPECT_TRUE(changes.out.starts_with(std::string("verla (") + kVersion + ") ")) << changes.out;
}

// What the package puts where: the binary stripped, the manual page and the
// changelog compressed as Debian wants them, the copyright file holding the
// licence, the README's links and pictures all there, and the manual page
// naming the directory the nightly files are really in.
TEST_F(Package, TheFilesAreInstalledAsTheDocumentsSay) {
  Install();
  for (const char* file :
       {"usr/bin/verla", "usr/share/man/man1/verla.1.gz", "usr/share/doc/verla/README.md",
        "usr/share/doc/verla/copyright", "usr/share/doc/verla/changelog.gz", "usr/share/doc/verla/verla.crontab",
        "usr/share/doc/verla/verla-nightly.service", "usr/share/doc/verla/verla-nightly.timer"})
    EXPECT_TRUE(fs::is_regular_file(root_ / file)) << file;
  const Shell symbols = Run("nm " + Quote((root_ / "usr/bin/verla").string()));
  EXPECT_NE(symbols.err.find("no symbols"), std::string::npos) << "the installed binary is stripped";
  const Shell texts = Run("strings " + Quote((root_ / "usr/bin/verla").string()));
  EXPECT_NE(texts.out.find("VERLA.SYS"), std::string::npos) << "strings read the installed binary";
  EXPECT_EQ(texts.out.find("VERLA_TEST"), std::string::npos) << "the installed binary reads a test's variable";
  for (const char* file : {"usr/share/man/man1/verla.1.gz", "usr/share/doc/verla/changelog.gz"})
    EXPECT_TRUE(GzipWithoutNameOrTime(root_ / file)) << file << " is not compressed with gzip -9n";

  const fs::path page = root_ / "usr/share/man/man1/verla.1.gz";
  EXPECT_EQ(Joined(ManualPageFaults(page, scratch_.path())), "");
  const Shell source = Run("gzip -dc " + Quote(page.string()));
  std::smatch m;
  ASSERT_TRUE(std::regex_search(source.out, m, std::regex(R"(A nightly run is shown in\n\.IR (\S+)/ :)")))
      << "the page names where the nightly files are";
  EXPECT_EQ(m[1], "/usr/share/doc/verla");
  for (const char* file :
       {"verla.crontab", "verla-nightly.service", "verla-nightly.timer", "verla-web.crontab", "verla-web.conf"})
    EXPECT_TRUE(fs::exists(root_ / fs::path(m[1].str()).relative_path() / file)) << m[1] << "/" << file;

  for (const auto& entry : fs::directory_iterator(kSource / "doc")) {
    if (entry.path().extension() == ".md") {
      EXPECT_TRUE(fs::is_regular_file(root_ / "usr/share/doc/verla/doc" / entry.path().filename())) << entry.path();
    }
  }
  for (const char* markdown : {"usr/share/doc/verla/README.md", "usr/share/doc/verla/doc/PICTURES.md",
                               "usr/share/doc/verla/doc/PERFORMANCE.md", "usr/share/doc/verla/doc/SAFETY.md",
                               "usr/share/doc/verla/doc/DESIGN.md"})
    EXPECT_EQ(Joined(DanglingLinks(root_ / markdown)), "") << markdown;

  const std::string copyright = ReadWhole(root_ / "usr/share/doc/verla/copyright");
  EXPECT_TRUE(copyright.starts_with("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"));
  std::istringstream licence(ReadWhole(kSource / "LICENSE"));
  for (std::string line; std::getline(licence, line);) {
    if (!line.empty() && !line.starts_with("MIT License") && !line.starts_with("Copyright")) {
      EXPECT_NE(copyright.find(" " + line + "\n"), std::string::npos) << line;
    }
  }
}

// dpkg removes every file it installed.
TEST_F(Package, RemovesWithoutATrace) {
  Install();
  const Shell removed = Dpkg("-r verla");
  ASSERT_EQ(removed.code, 0) << removed.out << removed.err;
  const Shell status = Dpkg("-s verla");
  EXPECT_EQ(status.out.find("Status: install ok installed"), std::string::npos) << status.out;
  std::vector<std::string> left;
  for (const auto& entry : fs::recursive_directory_iterator(root_))
    if (!entry.is_directory() && !entry.path().string().starts_with((root_ / "var/lib/dpkg").string()))
      left.push_back(entry.path().string());
  EXPECT_EQ(Joined(left), "");
}

// The service and timer copied to etc/systemd/system of the scratch root, as
// the README says, verify there in full (verla found on the unit's search
// path, its manual page found) and the service's exposure is low. The
// root's usr/lib/systemd/system holds the system's units, which the units
// are ordered against.
TEST_F(Package, TheNightlyUnitsVerifyAndAreSandboxed) {
  Install();
  const fs::path units = root_ / "etc/systemd/system";
  fs::create_directories(units);
  for (const char* unit : {"verla-nightly.service", "verla-nightly.timer"})
    fs::copy_file(root_ / "usr/share/doc/verla" / unit, units / unit);
  fs::create_directories(root_ / "usr/lib/systemd");
  fs::copy("/usr/lib/systemd/system", root_ / "usr/lib/systemd/system",
           fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  const std::string analyze =
      "MANPATH=" + Quote((root_ / "usr/share/man").string()) + " systemd-analyze --root=" + Quote(root_.string()) + " ";

  const Shell verify = Run(analyze + "verify verla-nightly.service verla-nightly.timer");
  EXPECT_EQ(verify.code, 0) << verify.out << verify.err;
  EXPECT_EQ(verify.err, "");

  const Shell security = Run(analyze + "security --offline=true verla-nightly.service");
  EXPECT_EQ(security.code, 0) << security.err;
  std::smatch m;
  ASSERT_TRUE(
      std::regex_search(security.out, m, std::regex(R"(Overall exposure level for verla-nightly\.service: (\d+\.\d))")))
      << security.out << security.err;
  EXPECT_LE(std::stod(m[1]), 2.0) << security.out;

  // The same check finds a fault in a unit: it does look at the files.
  std::ofstream(units / "verla-nightly.service", std::ios::app) << "ProtectSystm=strict\n";
  fs::remove(root_ / "usr/bin/verla");
  const Shell broken = Run(analyze + "verify verla-nightly.service");
  EXPECT_NE(broken.err.find("Unknown key 'ProtectSystm'"), std::string::npos) << broken.err;
  EXPECT_NE(broken.err.find("Command verla is not executable"), std::string::npos) << broken.err;
}

// cmake --install under another prefix puts the same files there, and the
// manual page names that prefix's documentation directory.
TEST_F(Package, AnInstallUnderAnotherPrefixNamesItsOwnPaths) {
  const Shell installed =
      Run("DESTDIR=" + Quote(At("dest")) + " cmake --install " + Quote(kBuild.string()) + " --prefix /usr/local");
  ASSERT_EQ(installed.code, 0) << installed.out << installed.err;
  const fs::path prefix = scratch_.path() / "dest/usr/local";
  EXPECT_TRUE(fs::is_regular_file(prefix / "bin/verla"));
  EXPECT_TRUE(fs::is_regular_file(prefix / "share/doc/verla/verla-nightly.service"));
  const Shell page = Run("gzip -dc " + Quote((prefix / "share/man/man1/verla.1.gz").string()));
  ASSERT_EQ(page.code, 0) << page.err;
  EXPECT_NE(page.out.find("\n.IR /usr/local/share/doc/verla/ :\n"), std::string::npos);
  EXPECT_EQ(page.out.find("/usr/share/doc"), std::string::npos);
}

}  // namespace
}  // namespace verla::e2e
