/*
 * Defines the one terminal state that signal handlers and ordinary code share.
 */
#include "terminal/terminal_state.h"

namespace verla::terminal {

// Until a pipe exists, wakePipe holds -1 and Wake writes nothing.
TerminalState gTerminal;

}  // namespace verla::terminal
