#pragma once
// How a run ends. Every way out (a complete run, a failed file operation,
// Ctrl-Break, a signal) goes through here: the signal-safe cleanups run
// first (they remove what a half-done run would leave on disk), then the exit
// tasks (they put the terminal back), then the process exits.
//
// This layer sits just above common/ and includes nothing of the program's
// own: the layers above register their work with it instead of being called
// by name.
#include <string>

namespace verla::stop {

// Ends the run with this exit code. clearedScreen tells that the run ended on
// its final clear screen; otherwise what is on the screen stays.
[[noreturn]] void StopRun(int exitCode, bool clearedScreen = false);

// A line of an unattended run's report that could not be written (standard
// output on a full disk, a pipe nobody reads): the run still does all its
// work, but where it would have ended with 0 it ends with kLostReportExit,
// so that cron or systemd learns that its report is missing.
inline constexpr int kLostReportExit = 74;
void NoteLostReport();

// Work for every way out that is safe in a signal handler (no allocation, no
// locks: unlink, write, tcsetattr). Kept in a fixed table; registering the
// same function twice keeps one entry.
using Cleanup = void (*)();
void AddCleanup(Cleanup cleanup);
// Runs every cleanup, newest first. Safe in a signal handler; may run more
// than once (each cleanup must tolerate that).
void RunCleanups();

// One line for standard error once the exit tasks have run (the terminal is
// back to its own state), on the orderly ways out: what a failed run was
// doing. The last one set is written; an empty text writes nothing.
void SetClosingLine(std::string line);
// A line the run's final clear screen wipes before the sysop can read it (a
// log kept although its deletion was asked for). Where the run asked for
// them (SetWipedNotesShown: the interactive run, whose screen they were on)
// they are written on standard error once the terminal is restored, after a
// run that ended on its clear screen; a run that stopped before it left them
// on the screen. An unattended run prints such lines as it goes.
void NoteBehindTheClearScreen(std::string line);
void SetWipedNotesShown(bool shown);

// Ctrl-Break during long work. Whatever may run or wait for long calls
// PollBreak now and then: the log scan at every step of its pace, every
// refill of the file layer's read buffer, the backup copy once per block,
// the wait for a program that holds the log open, and every wait on a pipe,
// a FIFO, a terminal or a device every few milliseconds. It costs a call and
// a clock read; at most every few tens of milliseconds it also looks at the
// keyboard, and when Ctrl-Break was pressed the run ends there with "^C" and
// exit code 255. The look goes up to the console through the wired
// ConsoleLink (stop/console_link.h); until one is wired PollBreak does nothing.
void PollBreak();

// Work for the orderly ways out (restore the terminal, draw what is left).
// Called once, in reverse order of registration, by StopRun and by the
// terminal's hang-up path.
using ExitTask = void (*)(bool clearedScreen);
void AddExitTask(ExitTask task);
void RunExitTasks(bool clearedScreen);

}  // namespace verla::stop
