/*
 * Gives each test a clean process state, a directory of its own and ways to watch what the program
 * does. RunFixture resets the shared state, then installs its backend and a stop hook that throws,
 * so a stop of the run comes back to the test as an exception. RunInChild turns that same
 * exception into an exit code, for tests that need limits or a process that may die. The sample
 * log, its tallies and the default record at the end are fixed expected data.
 */
#include "support/test_support.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>
#include <thread>

#include "common/clock.h"
#include "file/file_ops.h"
#include "records/activity_tallies.h"
#include "records/config_record.h"
#include "run/program_console.h"

namespace verla::testing {

namespace {
void ThrowStop(int code) { throw stop::RunStopped{code}; }
}  // namespace

// Non-blocking, so Take returns once the pipe is empty although the write end is still open. It
// also means that a write to a full pipe fails instead of waiting.
PipeStream::PipeStream() { EXPECT_EQ(pipe2(fds, O_CLOEXEC | O_NONBLOCK), 0); }

PipeStream::~PipeStream() {
  close(fds[0]);
  close(fds[1]);
}

std::string PipeStream::Take() {
  std::string out;
  char buf[4096];
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<std::size_t>(n));
  return out;
}

// Injected faults are cleared first, so the trace shows the undisturbed run, and it is copied
// before tracing is switched off.
std::vector<file::Op> TracedOperations(const std::function<void()>& body) {
  file::ClearFaults();
  file::TraceOperations(true);
  body();
  std::vector<file::Op> trace = file::OperationTrace();
  file::TraceOperations(false);
  return trace;
}

int ScriptedBackend::ReadByte(const console::Screen&) {
  // StopRun must not return here, since front() on an empty deque is undefined; under RunFixture
  // the hook throws.
  if (keys.empty()) stop::StopRun(kOutOfKeys);
  const int k = keys.front();
  keys.pop_front();
  return k;
}

int RunInChild(const ChildSetup& setup, const std::function<int()>& body) {
  // Text still buffered would be copied into the child and could be printed twice if the body
  // flushes.
  std::fflush(stdout);
  const pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) {
    signal(SIGXFSZ, SIG_IGN);
    // The group goes first: after setuid the process no longer has the right to change it.
    if (setup.ordinaryUser && geteuid() == 0 && (setgid(kNobody) != 0 || setuid(kNobody) != 0)) _exit(90);
    if (setup.fileSizeLimit >= 0) {
      const rlimit limit{static_cast<rlim_t>(setup.fileSizeLimit), static_cast<rlim_t>(setup.fileSizeLimit)};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(91);
    }
    if (setup.noNewThreads) {
      const rlimit one{1, 1};
      if (setrlimit(RLIMIT_NPROC, &one) != 0) _exit(92);
      try {
        // Tries the limit out: a thread that starts proves it does not hold, while system_error is
        // the wanted outcome and lets the body run.
        std::thread([] {}).join();
        _exit(92);  // the limit does not hold here
      } catch (const std::system_error&) {
      }
    }
    int code = 0;
    try {
      code = body();
    } catch (const stop::RunStopped& stop) {
      code = stop.exitCode;
    }
    // Leaves without exit handlers or static destructors, which belong to the parent's copy of the
    // test program, and never returns into the test runner.
    _exit(code);
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child) return -1;
  // Exit codes end at 255, so 1000 and up cannot be mistaken for one; SIGKILL gives 1009.
  if (WIFSIGNALED(status)) return 1000 + WTERMSIG(status);
  return WEXITSTATUS(status);
}

void RunFixture::SetUp() {
  FreshProcess();

  previousDir = std::filesystem::current_path();
  std::string templ = (std::filesystem::temp_directory_path() / "verla-test-XXXXXX").string();
  // mkdtemp writes the chosen name over the X's, so it needs a writable buffer that ends in NUL.
  std::vector<char> buf(templ.begin(), templ.end());
  buf.push_back('\0');
  ASSERT_NE(mkdtemp(buf.data()), nullptr);
  scratch = buf.data();
  std::filesystem::current_path(scratch);
}

void RunFixture::TearDown() {
  // Out of the scratch directory before it is removed, so the process is not left in a deleted
  // one.
  std::filesystem::current_path(previousDir);
  std::error_code ec;
  // Make read-only leftovers removable.
  for (auto& entry : std::filesystem::recursive_directory_iterator(scratch, ec))
    std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                 ec);
  std::filesystem::permissions(scratch, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(scratch, ec);
  ResetProcessState();
}

namespace {
// Lives as long as the process, so the pointer given to WireConsoleLink outlasts each fixture.
run::ProgramConsole gConsoleOnly(false);
}  // namespace

void RunFixture::FreshProcess() {
  // The reset comes first because it takes away the backend and the stop hook, which are then set
  // again.
  ResetProcessState();
  console::SetBackend(&backend);
  // Ctrl-Break is looked for at the console, as in an unattended run.
  stop::WireConsoleLink(&gConsoleOnly);
  stop::SetStopHook(&ThrowStop);
}

void RunFixture::WriteFile(const std::string& path, std::string_view bytes) {
  // The path must be relative: joining an absolute one would drop scratch and write outside it.
  const std::filesystem::path p = scratch / path;
  if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string RunFixture::ReadFile(const std::string& path) {
  // A file that cannot be opened reads as an empty string; Exists tells a missing file from an
  // empty one.
  std::ifstream in(scratch / path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool RunFixture::Exists(const std::string& path) { return std::filesystem::exists(scratch / path); }

std::vector<std::string> NineLineSampleLog() {
  return {
      "Sun 03/06/94 14:22 [2] - Ada Quill logged on at 14400 bps",
      "14:31 * File SPIN.ZIP downloaded with Zmodem",
      "14:40 * File TIDE.TXT downloaded locally with Xmodem/1K",
      "14:44 * File REEF.ARC UPLOADED with Ymodem/G",
      "14:47 * 12 line message left to Bo Tern",
      "14:50 * DOOR #: 4 opened",
      "14:58 Time Logged: 37 minutes",
      "14:58 Signed off NORMALLY.",
      "Sun 03/06/94 15:05 [1] - Bo Tern logged on locally",
  };
}

ActivityTallies NineLineSampleTallies() {
  ActivityTallies t;
  // Clears the padding too, so counters not named below are zero.
  std::memset(static_cast<void*>(&t), 0, sizeof t);
  t.Calls14400 = 1;
  t.LocalLogons = 1;
  t.CallsByDay[0] = 2;
  t.CallsByHour[14] = 1;
  t.CallsByHour[15] = 1;
  t.PeriodStart.Assign("03/06/94");
  t.PeriodEnd.Assign("03/06/94");
  t.Downloads = 2;
  t.LocalDownloads = 1;
  t.Uploads = 1;
  t.ProtoZmodem = 1;
  t.ProtoXmodem1K = 1;
  // The one Ymodem/G upload counts both here and under its own variant.
  t.ProtoYmodem = 1;
  t.ProtoYmodemG = 1;
  t.MessagesLeft = 1;
  t.MessageLines = 12;
  t.DoorsEntered = 1;
  t.DoorUse(4) = 1;
  // Taken from the "Time Logged" line, not from the clock times, which lie 36 minutes apart.
  t.MinutesOnline = 37;
  t.NormalLogoffs = 1;
  return t;
}

std::string DefaultAnswersRecord() {
  std::string expected(2706, '\0');
  // Replaces as many bytes as it puts in, so the record keeps its 2706 bytes and later offsets
  // hold.
  auto put = [&](std::size_t at, std::string_view b) { expected.replace(at, b.size(), b); };
  // The literal is split because "\x0F" would otherwise take the F of "First" as another hex
  // digit; the C of "C:" needs the same below.
  put(0,
      "\x0F"
      "First Name");  // length 15, then NULs
  put(16,
      "\x0F"
      "Last Name");
  // The length is given because the text begins with NUL, where a plain C string would end. Seven
  // bytes from 32 reach up to the next field at 39.
  put(32, std::string("\0\0\0\1\7\1\0", 7));  // reserved, doors, no RIP, day 7, keep, drive 0
  put(39,
      "\x1E"
      "C:\\WC30\\ACTIVITY.001");
  put(101,
      "\x1E"
      "C:\\WC30\\BULL1.BBS");
  return expected;
}

}  // namespace verla::testing
