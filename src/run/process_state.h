#pragma once
// Every process-wide object of the program, in one list. The rule for all of
// them: a mutable object that lives for the whole process is defined at
// namespace scope (never as a function-local static) and named gName, so
// `grep -rn '\bg[A-Z]' src` finds every one. Tests start each case from the
// state a fresh process has (tests/support/process_state_reset.cpp).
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
//   console::gWritingWarning              console/console.cpp          console::WarningLines
//   file::gSlotUsed, gSlotPath            file/temporaries.cpp         replacement files, every way out
//   file::gCopyRecordOnStop               file/copy_record.cpp         the backup's copy, every way out
//   file::gLastOperation                  file/last_operation.cpp      every file operation
//   file::gConsoleInputEnded              file/console_bridge.cpp      reads of the terminal (Ctrl-Z)
//   file::gWalkedDirectory                file/ownership.cpp           DirectoryWalkedOnce (one a thread)
//   gCrew, gCrewForkHandlers              common/crew.cpp              the scan and the history (threads
//                                                                      kept, parked, until main returns)
//   stop::gStopHook                       stop/stop.cpp                tests
//   stop::gConsoleLink                    stop/stop.cpp                the program's entry (WireConsoleLink)
//   stop::gExitTasks, gExitTasksRun       stop/stop.cpp                the terminal, StopRun
//   stop::gClosingLine                    stop/stop.cpp                RuntimeError
//   stop::gWipedNotes, gWipedNotesShown   stop/stop.cpp                the backup, the program's entry
//   stop::gCleanups, gCleanupCount        stop/stop.cpp                the file layer, every way out
//   stop::gReportLost                     stop/stop.cpp                the unattended run's report lines
//   backup::gRefusalExitCode              backup/backup.cpp            the program's entry (--strict)
//   terminal::gTerminal                   terminal/terminal_state.cpp  the terminal's start, shutdown and
//                                                                      signal handlers, an unattended run's
//                                                                      start; tests (its clock)
//   report::gCounterShelf                 report/history.cpp           the history (buffers kept for the
//                                                                      process; not reset)
//   run::gBoardLockFd                     run/board_lock.cpp           the program's entry (the board lock)
//   run::gOutOfMemoryEnding              run/out_of_memory.cpp        the first thread out of memory
//   run::gUnattendedConsole,              run/main_entry.cpp           nobody (made at start-up)
//     gInteractiveConsole
//
// Why these stay process-wide. The two records are the stages' shared data as
// the run sequence hands them on (the stages themselves take them as
// arguments). Calls from below the console up to it (a look for Ctrl-Break,
// the terminal read and written as a file) go through the one console link
// the entry wires, since they start deep inside the file layer's reads and
// writes. Signal handlers, the exit path and the cleanup list must reach the
// terminal, the temporaries and the closing line from any point of the run.
// The screen, the window kit, the keyboard's Ctrl-Break flag and the last
// file operation are what the program's console and failure line show. The
// directory walked to once is reached by every file operation of the stages
// that work on the log, deep in the file layer, on the thread that made it. The
// rest are test seams (a hook or an override a test sets, nullptr or empty
// in the program), but the crew and the history's counters: threads and
// buffers, started once and kept, parked, since a thread's start and end
// cost more than a small piece takes to count; they hold no figures.
// The terminal's objects (but its clock, which tests set) and the board lock
// are not reset: unit tests never start the terminal or lock a board (the
// tests that do run the program in a child process). A test
// (tests/run/process_state_test.cpp) holds this list to the source both
// ways: every gName the code uses is here, with the file that defines it.
// What the tests link in place of the program's own files (the file layer's
// operation check, the calendar clock, the terminal's sent bytes, the
// moments where a test acts as another node would: top
// CMakeLists.txt, VERLA_REPLACED_BY_TESTS) keeps its state in
// tests/support/seams, outside the program and this list.
