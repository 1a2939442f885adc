#pragma once
// The terminal's signal handling. Every signal whose default action would
// end the process ends it through the same path: the terminal is put back
// (without ever blocking on a terminal that does not read its output), the
// temporary files are removed, then the signal takes its course. SIGINT from
// elsewhere is the program's Ctrl-Break; SIGPIPE and SIGXFSZ are ignored, so
// a write to a closed pipe or past the file-size limit fails (error 101) and
// stops the run the ordinary way. SIGTSTP gives the terminal back and stops;
// SIGCONT takes it again and has the whole screen redrawn. A signal wakes the
// key wait through a self-pipe.
//
// Dispositions found at start-up are kept: a signal ignored by whoever
// started the program (nohup, a background job) stays ignored, and the
// handlers found are put back when the terminal is shut down.
#include <termios.h>

namespace verla::terminal {

// Takes over the signals for the terminal `tty`, whose settings before the
// program changed them are `saved` and whose settings while the program runs
// are `raw`. From here on every ending signal restores `saved` before the
// process goes.
void InstallSignalHandlers(int tty, const termios& saved, const termios& raw);
// The same for a run without a terminal: an ending signal runs the cleanups
// (no temporary file is left) and ends the process as it would have; SIGINT
// is Ctrl-Break; a closed pipe or the file-size limit fails the write.
void InstallHeadlessSignalHandlers();
// Gives the signals back as they were found (the terminal is being shut
// down in order).
void RemoveSignalHandlers();
// A hang-up ends the run as the signal would: default action from here on.
void UseDefaultHangUp();

// Async-signal-safe and never blocking: puts the terminal back (settings,
// character set, colours, cursor, meta key) and throws away input typed
// meanwhile.
// Does nothing the second time.
void RestoreTerminalNow();
// What brings the terminal's normal character set back when the program
// draws with its line-drawing set (empty otherwise, up to 15 bytes): every
// way out and a suspend send it first, so a render cut short with the set
// switched in does not leave it to the shell.
void SetCharsetRestore(const char* bytes);

// Whether the program's settings are in force on the terminal. False while
// the program is suspended, or was continued in the background; then
// nothing may be drawn or read. TerminalReady takes the terminal back when
// the program has become the foreground job since.
bool TerminalReady();

// Whether the terminal was resized since the last TakeResize; TakeResize
// forgets it.
bool ResizePending();
bool TakeResize();
// Whether the whole screen must be drawn again (the program was continued
// after a stop, so the terminal shows something else); TakeRedraw forgets it.
bool TakeRedraw();
// The read end of the self-pipe a signal writes to (-1 when there is none);
// DrainWake empties it.
int WakeFd();
void DrainWake();

}  // namespace verla::terminal
