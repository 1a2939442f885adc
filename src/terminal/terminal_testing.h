#pragma once
// Test seam of the terminal backend: the clock it paces renders and key
// waits by. A test that sets one decides when time passes, so what it checks
// does not depend on how fast the machine runs.
#include <cstdint>
#include <string>

#include "terminal/colour_mode.h"

namespace verla::terminal {

// The clock: gTerminal.clock (terminal_state.h).

// The SGR sequence of a PC attribute's look in a mode and scheme.
inline std::string AttributeSgr(std::uint8_t attr, ColorMode mode, ColourScheme scheme = ColourScheme::kFaithful) {
  return LookSgr(LookOf(attr, mode, scheme));
}

}  // namespace verla::terminal
