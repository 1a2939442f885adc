// The program's terminal writer reports to nobody (see sent_bytes.h).
#include "terminal/sent_bytes.h"

namespace verla::terminal {

void OpenSentNotes() {}
void CountSent(std::size_t /*bytes*/) {}
void NoteSent() {}
std::int64_t RenderIntervalMs(std::int64_t programs) { return programs; }

}  // namespace verla::terminal
