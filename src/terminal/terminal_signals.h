#pragma once
// The terminal's signal handling: the handlers that put the terminal back on
// every way out a signal takes, Ctrl-C from elsewhere (SIGINT) as the
// program's Ctrl-Break, and the resize notice. A signal wakes the key wait
// through a self-pipe.
#include <termios.h>

namespace verla::terminal {

// Takes over the signals for the terminal `tty`, whose settings before the
// program changed them are `saved`. From here on every ending signal restores
// those settings before the process goes.
void InstallSignalHandlers(int tty, const termios& saved);
// Gives the signals back (the terminal is being shut down in order).
void RemoveSignalHandlers();
// A hang-up ends the run as the signal would: default action from here on.
void UseDefaultHangUp();

// Async-signal-safe: puts the terminal back (settings, colours, cursor) and
// throws away input typed meanwhile. Does nothing the second time.
void RestoreTerminalNow();

// Whether the terminal was resized since the last TakeResize; TakeResize
// forgets it.
bool ResizePending();
bool TakeResize();
// The read end of the self-pipe a signal writes to (-1 when there is none);
// DrainWake empties it.
int WakeFd();
void DrainWake();

}  // namespace verla::terminal
