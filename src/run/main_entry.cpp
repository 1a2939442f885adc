#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "backup/backup_log.h"
#include "console/console.h"
#include "console/typed_input.h"
#include "file/dos_error.h"
#include "file/dos_path.h"
#include "file/file_ops.h"
#include "records/board_file.h"
#include "run/batch_run.h"
// Compiling the entry checks that no two call sites of all stages are equal.
#include "run/board_lock.h"
#include "run/board_user.h"
#include "run/call_sites.h"
#include "run/command_line.h"
#include "run/out_of_memory.h"
#include "run/program_console.h"
#include "run/run_sequence.h"
#include "stop/console_link.h"
#include "stop/stop.h"
#include "terminal/headless.h"
#include "terminal/terminal.h"

namespace verla::run {

namespace {

constexpr std::int64_t kLockPollMs = 100;

// The console as the layers below it reach it, one for each kind of run.
ProgramConsole gUnattendedConsole(false);
ProgramConsole gInteractiveConsole(true);

// A standard stream closed by whoever started us must not be taken by the
// terminal's descriptor: an empty path would then read or write the terminal
// behind the screen's back. A closed standard input reads as empty; a closed
// standard output refuses every write (/dev/full), so that a bulletin or a
// report sent there fails as it would on a full disk instead of counting as
// written.
void KeepStandardStreamsApart() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1) continue;
    if (fd == STDOUT_FILENO && open("/dev/full", O_WRONLY) == fd) continue;
    open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
  }
}

// Ctrl-C while the console is not up (before the terminal or a batch run
// takes SIGINT over as Ctrl-Break, and after the terminal gives it back)
// ends the run as Ctrl-Break does, with 255, leaving no temporary file. A
// SIGINT ignored by whoever started us stays ignored.
extern "C" void OnEarlyInterrupt(int) {
  constexpr char kBreak[] = "^C\n";
  const ssize_t written = write(STDERR_FILENO, kBreak, sizeof kBreak - 1);
  (void)written;  // the exit code says it all the same
  stop::RunCleanups();
  _exit(255);
}

void TakeInterruptUntilTheConsole() {
  struct sigaction found {};
  if (sigaction(SIGINT, nullptr, &found) != 0 || found.sa_handler != SIG_DFL) return;
  struct sigaction take {};
  take.sa_handler = OnEarlyInterrupt;
  sigemptyset(&take.sa_mask);
  (void)sigaction(SIGINT, &take, nullptr);  // could fail only for a bad signal number
}

void PrintTo(std::FILE* stream, const std::string& text) {
  std::fputs(text.c_str(), stream);
  std::fflush(stream);
}

// -C: each directory in turn, as make -C and git -C follow them. Returns 0
// or the exit code of a directory that cannot be entered.
int EnterDirectories(const std::vector<std::string>& directories) {
  for (const std::string& dir : directories) {
    if (chdir(dir.c_str()) == 0) continue;
    const int error = errno == EACCES || errno == EPERM ? file::kAccessDenied : file::kPathNotFound;
    PrintTo(stderr,
            "verla: cannot change to the board directory " + Printable(dir) + ": " + file::ErrorMeaning(error) + "\n");
    return error;
  }
  return 0;
}

std::string BoardDirectory() { return Printable(file::WorkingDirectory()); }

std::int64_t MonotonicMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void Nap(std::int64_t ms) {
  timespec ts{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
  nanosleep(&ts, nullptr);  // a signal (Ctrl-C) cuts it short
}

// The board's lock file cannot be opened: the run cannot keep other runs off
// the board, so it does not start.
[[noreturn]] void LockUnavailable(int error) {
  const std::string who = error == file::kAccessDenied ? WhoMayRunOnThisBoard() : "";
  PrintTo(stderr, "verla: cannot lock the board directory " + BoardDirectory() + " (" + kBoardLockName +
                      "): " + file::ErrorMeaning(error) + (who.empty() ? "" : "; " + who) + "\n");
  stop::StopRun(error);
}

// An unattended run waits a bounded time for another run on its board.
void LockForBatch(int waitSeconds) {
  if (const int e = OpenBoardLock()) LockUnavailable(e);
  LockWait wait;
  wait.tryLock = &TryBoardLock;
  wait.nowMs = &MonotonicMs;
  wait.sleepMs = &Nap;
  wait.interrupted = &console::BreakRequested;
  wait.waiting = [waitSeconds] {
    const std::string holder = BoardLockHolder();
    PrintTo(stderr, "verla: another run of verla is in progress on the board in " + BoardDirectory() +
                        (holder.empty() ? "" : " (" + holder + " holds its lock)") + "; waiting up to " +
                        std::to_string(waitSeconds) + " s for it to end\n");
  };
  switch (WaitForLock(wait, std::int64_t{waitSeconds} * 1000, kLockPollMs)) {
    case LockResult::Taken:
      return;
    case LockResult::Interrupted:
      console::CheckBreak();  // ends the run with 255
      stop::StopRun(255);
    case LockResult::TimedOut:
      PrintTo(stderr, "verla: gave up after " + std::to_string(waitSeconds) +
                          " s: another run of verla is still in progress on the board in " + BoardDirectory() + "\n");
      stop::StopRun(kBusyExit);
  }
}

// An interactive run says on the screen that it waits, for as long as the
// other run takes; Ctrl-C leaves at once. The screen is put back as it was
// before the note, so the run goes on exactly as one that did not wait.
void LockForInteractiveRun() {
  if (const int e = OpenBoardLock()) LockUnavailable(e);
  const console::Screen before = console::TheScreen();
  LockWait wait;
  wait.tryLock = &TryBoardLock;
  wait.nowMs = &MonotonicMs;
  wait.sleepMs = [](std::int64_t ms) { console::Pause(static_cast<int>(ms)); };
  wait.interrupted = &console::BreakRequested;
  wait.waiting = [] {
    console::TextBackground(0);
    console::TextColor(15);
    console::ClrScr();
    console::GotoXY(1, 1);
    console::WriteLn("Another run of verla is in progress on this board:");
    console::WriteLn(BoardDirectory());
    console::WriteLn("Waiting for it to end. Ctrl-C leaves.");
    const std::string holder = BoardLockHolder();
    if (!holder.empty()) console::WriteLn(Printable("(" + holder + " holds its lock.)"));
    console::Flush();
  };
  bool waited = false;
  wait.waiting = [&waited, note = wait.waiting] {
    waited = true;
    note();
  };
  if (WaitForLock(wait, -1, kLockPollMs) == LockResult::Interrupted) {
    console::CheckBreak();
    stop::StopRun(255);
  }
  if (!waited) return;  // nothing was drawn: not one byte differs
  console::Screen& screen = console::TheScreen();
  const std::uint64_t generation = screen.generation;
  screen = before;
  screen.generation = generation + 1;
  console::Flush();
}

std::vector<std::string_view> Arguments(int argc, char** argv) {
  std::vector<std::string_view> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  return args;
}

// Every file the run opens must find a free descriptor: a limit too low for
// them stops the program before it starts (error 4, too many open files)
// rather than leaving it to fail half way, or the terminal half working.
constexpr int kBoardLockDescriptors = 1;
bool DescriptorsEnough(int heldByTheRun) {
  int needed = 0, allowed = 0;
  if (file::EnsureDescriptorBudget(heldByTheRun, needed, allowed) == file::kOk) return true;
  std::fprintf(stderr, "verla: %d open files are needed and only %d are allowed (ulimit -n).\n", needed, allowed);
  return false;
}
// The run from its command line to its end.
int RunFromCommandLine(int argc, char** argv) {
  TakeInterruptUntilTheConsole();
  KeepStandardStreamsApart();
  const ParsedCommandLine parsed = ParseCommandLine(Arguments(argc, argv));
  if (!parsed.problem.empty()) {
    PrintTo(stderr, UsageErrorLine(parsed.problem) + "\n");
    return kUsageExit;
  }
  const Options& options = parsed.options;
  if (options.help) {
    PrintTo(stdout, HelpText());
    return 0;
  }
  if (options.version) {
    PrintTo(stdout, VersionText());
    return 0;
  }
  if (const int e = EnterDirectories(options.directories)) return e;
  // Root works as the board's own user before anything of the board is
  // read: what the board names then reaches only what that user may reach.
  if (const BoardUserSwitch as = WorkAsBoardUser(); as.error != 0) {
    PrintTo(stderr, as.problem + "\n");
    return as.error;
  }
  if (options.strict) backup::SetRefusalExitCode(kRefusedBackupExit);
  // The board lock is held for the whole run; an interactive run also has
  // the terminal's descriptors.
  if (!DescriptorsEnough(kBoardLockDescriptors + (options.batch ? 0 : terminal::kTerminalDescriptors)))
    return file::kTooManyOpenFiles;
  // The board file is read before anything is written or drawn: a mistake
  // in it stops the run here, with its line on standard error.
  const BoardFileRead board = ReadBoardFile();
  if (!board.Usable()) {
    PrintTo(stderr, BoardFileProblemLine(board) + "\n");
    return board.error != 0 ? board.error : kConfigErrorExit;
  }

  if (options.batch) {
    // No terminal is opened: lines on standard output, failures on standard
    // error. Lines move to standard error once VERLA.SYS shows that standard
    // output carries a bulletin.
    terminal::HeadlessBackend& backend = terminal::StartHeadless(STDOUT_FILENO, STDERR_FILENO);
    if (options.quiet) backend.PrintWarningsOnly();  // cron mails only what is unusual
    stop::WireConsoleLink(&gUnattendedConsole);
    LockForBatch(options.waitSeconds);
    BatchRunSequence(backend, board.board, options.strict, {options.jsonFile, options.pageFile, options.history},
                     options.rescan, options.noBackup ? BackupStep::kSkipped : BackupStep::kAsPlanned);
  }
  // A terminal that cannot move its cursor would get the form as a stream of
  // escape codes: nothing is sent to it, and the line says what runs instead.
  if (!terminal::TerminalCanShowTheForm()) return kUsageExit;
  if (!terminal::StartTerminal()) return 1;
  // A bulletin written to the terminal is drawn on the screen, and a log read
  // from it (an empty log path while standard input is the terminal, or a
  // name such as /dev/tty) is the lines the sysop types, shown on the
  // screen, not keys taken behind the console's back.
  stop::WireConsoleLink(&gInteractiveConsole);
  // What failed, and what the final clear screen wiped before it could be
  // read, is told on standard error once the terminal is restored: below the
  // run's last screen when standard error is the terminal.
  stop::SetWipedNotesShown(true);
  LockForInteractiveRun();
  RunSequence(board.board);
}

}  // namespace

int Main(int argc, char** argv) {
  // An allocation that fails ends the run through the new handler; memory
  // a stage asks the system for directly (an aligned block) is refused by a
  // thrown std::bad_alloc, which ends the run the same way here, also when
  // a helper thread's failure is handed back to the run's thread.
  EndTheRunWhenMemoryRunsOut();
  try {
    return RunFromCommandLine(argc, argv);
  } catch (const std::bad_alloc&) {
    RunOutOfMemory();
  }
}

}  // namespace verla::run
