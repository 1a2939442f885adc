#include "support/test_support.h"

#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "analysis/activity_tallies.h"
#include "common/clock.h"
#include "file/file_ops.h"
#include "run/config_record.h"

namespace verla::testing {

namespace {
void ThrowStop(int code) { throw run::RunStopped{code}; }
}  // namespace

int ScriptedBackend::ReadByte(const console::Screen&) {
  if (keys.empty()) run::StopRun(kOutOfKeys);
  const int k = keys.front();
  keys.pop_front();
  return k;
}

void RunFixture::SetUp() {
  console::ResetScreen(console::TheScreen());
  console::TheScreen().cursor = console::CursorShape{};
  console::ClearBreak();
  console::SetBackend(&backend);
  run::SetStopHook(&ThrowStop);
  file::ClearFaults();
  file::SetFreeSpaceOverride(std::nullopt);
  SetTodayOverride(std::nullopt);
  std::memset(static_cast<void*>(&gConfig), 0, sizeof gConfig);
  std::memset(static_cast<void*>(&gTallies), 0, sizeof gTallies);

  previousDir = std::filesystem::current_path();
  std::string templ = (std::filesystem::temp_directory_path() / "verla-test-XXXXXX").string();
  std::vector<char> buf(templ.begin(), templ.end());
  buf.push_back('\0');
  ASSERT_NE(mkdtemp(buf.data()), nullptr);
  scratch = buf.data();
  std::filesystem::current_path(scratch);
}

void RunFixture::TearDown() {
  std::filesystem::current_path(previousDir);
  std::error_code ec;
  // Make read-only leftovers removable.
  for (auto& entry : std::filesystem::recursive_directory_iterator(scratch, ec))
    std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
  std::filesystem::permissions(scratch, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(scratch, ec);
  console::SetBackend(nullptr);
  run::SetStopHook(nullptr);
  file::ClearFaults();
  file::SetFreeSpaceOverride(std::nullopt);
  SetTodayOverride(std::nullopt);
}

void RunFixture::WriteFile(const std::string& path, std::string_view bytes) {
  const std::filesystem::path p = scratch / path;
  if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string RunFixture::ReadFile(const std::string& path) {
  std::ifstream in(scratch / path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool RunFixture::Exists(const std::string& path) { return std::filesystem::exists(scratch / path); }

std::string DefaultAnswersRecord() {
  std::string expected(2706, '\0');
  auto put = [&](std::size_t at, std::string_view b) { expected.replace(at, b.size(), b); };
  put(0, "\x0F" "First Name");       // length 15, then NULs
  put(16, "\x0F" "Last Name");
  put(32, std::string("\0\0\0\1\7\1\0", 7));  // reserved, doors, no RIP, day 7, keep, drive 0
  put(39, "\x1E" "C:\\WC30\\ACTIVITY.001");
  put(101, "\x1E" "C:\\WC30\\BULL1.BBS");
  return expected;
}

}  // namespace verla::testing
