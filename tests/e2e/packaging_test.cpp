// The nightly run as shipped (the crontab line and the systemd units under
// contrib/) and the Debian package built with cpack from the install rules.
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/form_driver.h"

namespace verla::e2e {
namespace {

namespace fs = std::filesystem;

const fs::path kSource = VERLA_SOURCE_DIR;
const fs::path kBinary = VERLA_BINARY;

std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string Quote(const std::string& text) {
  std::string out = "'";
  for (const char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

struct Shell {
  int code = -1;
  std::string out, err;
};

// A shell command with standard input from /dev/null, its two outputs kept.
Shell RunShell(const std::string& command, const fs::path& scratch) {
  const fs::path out = scratch / "shell.out", err = scratch / "shell.err";
  const std::string line = "(" + command + ") </dev/null >" + Quote(out.string()) + " 2>" + Quote(err.string());
  const int status = std::system(line.c_str());
  Shell r;
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : 1000;
  r.out = Slurp(out);
  r.err = Slurp(err);
  return r;
}

bool Have(const std::string& program) {
  return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

class ScratchDir {
 public:
  ScratchDir() {
    std::string templ = (fs::temp_directory_path() / "verla-pkg-XXXXXX").string();
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    if (mkdtemp(buf.data()) != nullptr) path_ = buf.data();
  }
  ~ScratchDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// The demo board with VERLA.SYS as an interactive run with every answer at
// its default saves it.
fs::path PrepareBoard(const fs::path& scratch) {
  const fs::path board = scratch / "board";
  fs::copy(kSource / "demo", board, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  std::ofstream(board / "VERLA.SYS", std::ios::binary) << acceptance::DefaultConfigBytes();
  return board;
}

// The command of the crontab's job line (after its five time fields), and
// the PATH the crontab sets.
void CrontabJob(std::string& path, std::string& command) {
  std::istringstream in(Slurp(kSource / "contrib/verla.crontab"));
  std::string line;
  const std::regex job(R"(^\s*(\S+\s+){5}(.*\S)\s*$)");
  std::smatch m;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    if (line.starts_with("PATH=")) {
      path = line.substr(5);
    } else if (std::regex_match(line, m, job)) {
      command = m[2];
    }
  }
}

std::string ServiceCommand() {
  std::istringstream in(Slurp(kSource / "contrib/verla-nightly.service"));
  std::string line;
  while (std::getline(in, line))
    if (line.starts_with("ExecStart=")) return line.substr(10);
  return "";
}

// Each shipped command line runs a board unattended: no terminal, no TERM,
// an environment holding only PATH, as cron and systemd start it. The board
// directory /srv/bbs the files name is the test's board; verla is found on
// the PATH the way the installed one would be.
TEST(Nightly, TheShippedCommandLinesRunTheBoard) {
  std::string cronPath, cronCommand;
  CrontabJob(cronPath, cronCommand);
  ASSERT_FALSE(cronPath.empty()) << "the crontab sets PATH (cron's own lacks /usr/local/bin)";
  EXPECT_NE(cronPath.find("/usr/local/bin"), std::string::npos) << cronPath;
  EXPECT_NE(cronPath.find("/usr/bin"), std::string::npos) << cronPath;
  const struct {
    const char* what;
    std::string command;
  } cases[] = {
      {"crontab", cronCommand},
      {"systemd service", ServiceCommand()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(c.command.starts_with("verla ")) << c.command;
    const std::size_t at = c.command.find("/srv/bbs");
    ASSERT_NE(at, std::string::npos) << c.command;
    ScratchDir scratch;
    ASSERT_FALSE(scratch.path().empty());
    const fs::path board = PrepareBoard(scratch.path());
    std::string command = c.command;
    command.replace(at, 8, Quote(board.string()));
    const std::string path = kBinary.parent_path().string() + ":" + (cronPath.empty() ? "/usr/bin:/bin" : cronPath);
    const Shell r = RunShell("cd / && env -i PATH=" + Quote(path) + " setsid " + command, scratch.path());
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(r.out.starts_with("Scanned the activity log C:\\WC30\\ACTIVITY.001: ")) << r.out;
    EXPECT_NE(r.out.find("Wrote the colour bulletin C:\\WC30\\BULL1.BBS\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(fs::exists(board / "WC30/BULL1.BBS"));
  }
}

// Holds a lock of the machine for the package test: test runs of several
// checkouts install and remove the same package.
class MachineLock {
 public:
  MachineLock() : fd_(::open("/tmp/verla-package-test.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0666)) {
    if (fd_ >= 0) ::flock(fd_, LOCK_EX);
  }
  ~MachineLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  MachineLock(const MachineLock&) = delete;
  MachineLock& operator=(const MachineLock&) = delete;

 private:
  int fd_;
};

bool PackageInstalled() {
  return std::system("dpkg-query -W -f='${Status}' verla 2>/dev/null | grep -q 'install ok installed'") == 0;
}

// dpkg waits for no one: another dpkg or apt run holds its lock for a while.
Shell Dpkg(const std::string& arguments, const fs::path& scratch) {
  Shell r;
  for (int attempt = 0; attempt < 60; ++attempt) {
    r = RunShell("dpkg " + arguments, scratch);
    if (r.code == 0 || r.err.find("lock") == std::string::npos) return r;
    std::this_thread::sleep_for(std::chrono::seconds(1));
  }
  return r;
}

// cpack -G DEB builds the package from the install rules; it installs with
// dpkg -i, runs, has its manual page and nightly files in place, and
// removes again without a trace.
TEST(Package, TheDebianPackageInstallsRunsAndRemoves) {
  if (::geteuid() != 0) GTEST_SKIP() << "dpkg -i needs root; this test runs as root only (CI does)";
  if (!Have("dpkg") || !Have("dpkg-deb") || !Have("cpack") || !Have("man"))
    GTEST_SKIP() << "dpkg, cpack or man is not installed (scripts/deps.sh installs them)";
  const fs::path config = kBinary.parent_path() / "CPackConfig.cmake";
  ASSERT_TRUE(fs::exists(config)) << config;
  MachineLock lock;
  if (PackageInstalled())
    GTEST_SKIP() << "a verla package is already installed on this machine; the test would replace it";

  ScratchDir scratch;
  ASSERT_FALSE(scratch.path().empty());
  const Shell built =
      RunShell("cpack -G DEB --config " + Quote(config.string()) + " -B " + Quote((scratch.path() / "deb").string()),
          scratch.path());
  ASSERT_EQ(built.code, 0) << built.out << built.err;
  std::vector<fs::path> debs;
  for (const auto& entry : fs::directory_iterator(scratch.path() / "deb"))
    if (entry.path().extension() == ".deb") debs.push_back(entry.path());
  ASSERT_EQ(debs.size(), 1u);
  const std::string deb = Quote(debs[0].string());

  const Shell contents = RunShell("dpkg-deb -c " + deb, scratch.path());
  ASSERT_EQ(contents.code, 0) << contents.err;
  for (const char* file : {"./usr/bin/verla", "./usr/share/man/man1/verla.1", "./usr/share/doc/verla/README.md",
                           "./usr/share/doc/verla/LICENSE", "./usr/share/doc/verla/verla.crontab",
                           "./usr/share/doc/verla/verla-nightly.service", "./usr/share/doc/verla/verla-nightly.timer"})
    EXPECT_NE(contents.out.find(std::string(" ") + file + "\n"), std::string::npos) << file << "\n" << contents.out;

  const Shell installed = Dpkg("-i " + deb, scratch.path());
  ASSERT_EQ(installed.code, 0) << installed.out << installed.err;
  struct Removal {
    fs::path scratch;
    ~Removal() {
      if (PackageInstalled()) (void)Dpkg("-r verla", scratch);
    }
  } removal{scratch.path()};

  const Shell version = RunShell("/usr/bin/verla --version", scratch.path());
  EXPECT_EQ(version.code, 0);
  EXPECT_EQ(version.out, "verla " VERLA_PROJECT_VERSION "\nCopyright (c) 2026 the Verla project. MIT License.\n");
  const Shell manual = RunShell("man -w verla", scratch.path());
  EXPECT_EQ(manual.code, 0) << manual.err;
  EXPECT_EQ(manual.out, "/usr/share/man/man1/verla.1\n");
  if (Have("nm")) {
    const Shell symbols = RunShell("nm /usr/bin/verla", scratch.path());
    EXPECT_NE(symbols.err.find("no symbols"), std::string::npos) << "the installed binary is stripped";
  }
  if (Have("systemd-analyze")) {
    // With verla and its manual page installed, the units check in full.
    const Shell verify = RunShell("systemd-analyze verify /usr/share/doc/verla/verla-nightly.service "
                             "/usr/share/doc/verla/verla-nightly.timer",
                             scratch.path());
    EXPECT_EQ(verify.code, 0) << verify.out << verify.err;
    EXPECT_EQ(verify.err, "");
  }

  const Shell removed = Dpkg("-r verla", scratch.path());
  EXPECT_EQ(removed.code, 0) << removed.out << removed.err;
  EXPECT_FALSE(PackageInstalled());
  EXPECT_FALSE(fs::exists("/usr/bin/verla"));
  EXPECT_FALSE(fs::exists("/usr/share/man/man1/verla.1"));
}

}  // namespace
}  // namespace verla::e2e
