#include "console/terminal.h"
#include "run/run_sequence.h"

namespace verla::run {

int Main() {
  if (!console::StartTerminal()) return 1;
  RunSequence();
}

}  // namespace verla::run
