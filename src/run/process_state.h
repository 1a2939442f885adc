#pragma once
// Every process-wide object of the program, in one list. The rule for all of
// them: a mutable object that lives for the whole process is defined at
// namespace scope (never as a function-local static) and named gName, so
// `grep -rn '\bg[A-Z]' src` finds every one. Tests start each case from the
// state a fresh process has through ResetProcessState.
//
//   object                                file                         written by
//   gConfig (ConfigRecord)                records/config_record.cpp    the setup form, LoadConfig
//   gTallies (ActivityTallies)            records/activity_tallies.cpp ScanActivityLog, WriteBulletins
//   analysis::gSpinner                    analysis/progress.cpp        TickProgress, AdvanceProgress
//   analysis::gScanSettings               analysis/scanner.cpp         tests, the benchmark
//   analysis::gForcedVectorPass           analysis/window_scan.cpp     tests, the fuzzer
//   console::gScreen                      console/console.cpp          every console procedure
//   console::gConsoleBackend              console/console.cpp          the program's entry (the terminal)
//   console::gBreakRequested              console/console.cpp          Ctrl-C (key decoder, SIGINT)
//   console::gWindowKit                   console/window_kit.cpp       the window kit
//   file::gFaults                         file/fault_injection.cpp     tests (fault injection)
//   file::gPauseHook                      file/log_take_away.cpp       tests (the deletion's pauses)
//   file::gPendingTemporaries             file/temporaries.cpp         replacement files, every way out
//   file::gConsoleSink                    file/console_bridge.cpp      the program's entry
//   file::gLastOperation                  file/fault_injection.cpp     every file operation
//   file::gConsoleSource, gIsConsole,     file/console_bridge.cpp      the program's entry, reads of
//     gConsoleInputEnded                                               the terminal
//   gTodayOverride                        common/clock.cpp             tests
//   stop::gStopHook                       stop/stop.cpp                tests
//   stop::gBreakPoll                      stop/stop.cpp                the console (SetBackend)
//   stop::gExitTasks, gExitTasksRun       stop/stop.cpp                the terminal, StopRun
//   stop::gClosingLine, gClosingLineShown stop/stop.cpp                RuntimeError, the program's entry
//   stop::gCleanups, gCleanupCount        stop/stop.cpp                the file layer, every way out
//   backup::gAfterCopyHook                backup/backup.cpp            tests
//   backup::gRefusalExitCode              backup/backup.cpp            the program's entry (--strict)
//   terminal::gTty, gSavedTermios,        terminal/terminal_signals.cpp  the terminal's start and
//     gRawTermios, gTerminalActive,                                    its signal handlers
//     gTerminalOwned, gResized, gRedraw,
//     gWakePipe, gCharsetRestore, gSignalStack,
//     gRestoreAtExitRegistered,
//     gFoundDisposition, gSignalTaken
//   terminal::gBackend, gTerminalFd       terminal/terminal_backend.cpp  the terminal's start and shutdown
//   terminal::gHeadlessBackend            terminal/headless.cpp        an unattended run's start
//   terminal::gTerminalClock              terminal/terminal_backend.cpp  tests only (terminal_testing.h):
//                                                                      the render pacing's clock
//   run::gBoardLockFd                     run/board_lock.cpp           the program's entry (the board lock)
//
// The terminal's objects (but its clock, which tests set) and the board lock
// are not reset: unit tests never start the terminal or lock a board (the
// tests that do run the program in a child process). A test
// (tests/run/process_state_test.cpp) holds this list to the source both
// ways: every gName the code uses is here, with the file that defines it.
namespace verla {

// Puts every object above (but the terminal's, its clock apart) back as a fresh process has
// it: zeroed records, a blank screen with no backend and no window, no
// Ctrl-Break, no injected faults or overrides, no stop hook.
void ResetProcessState();

}  // namespace verla
