// The terminal writer's reports as the test program verla-test links them,
// in place of the program's terminal/sent_bytes.cpp.
//
// The bytes sent: with VERLA_TEST_SENT_NOTES naming a file, the number of
// bytes sent so far is appended to it, one line each time, whenever the
// program waits for a key with everything drawn, and once more when the
// terminal is given back.
//
// VERLA_TEST_RENDER_INTERVAL_MS, when set, is the least time between two
// renders while the program works: a test that judges every byte a run
// sends sets it long, so that how fast the machine is decides nothing (the
// screen is still drawn whenever the program waits for a key).
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

#include "terminal/sent_bytes.h"

namespace verla::terminal {

namespace {
// The notes file and the count; -1: no notes.
int gSentNotesFd = -1;
std::uint64_t gBytesSent = 0;
std::uint64_t gBytesNoted = 0;
}  // namespace

void OpenSentNotes() {
  const char* path = std::getenv("VERLA_TEST_SENT_NOTES");
  if (path != nullptr && *path != '\0' && gSentNotesFd < 0)
    gSentNotesFd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
}

void CountSent(std::size_t bytes) { gBytesSent += bytes; }

void NoteSent() {
  if (gSentNotesFd < 0 || gBytesSent == gBytesNoted) return;
  gBytesNoted = gBytesSent;
  char line[24];
  std::size_t n = sizeof line;
  line[--n] = '\n';
  std::uint64_t v = gBytesSent;
  do {
    line[--n] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  // A note that cannot be written leaves the test without its moment; the
  // run itself goes on as ever.
  (void)write(gSentNotesFd, line + n, sizeof line - n);
}

std::int64_t RenderIntervalMs(std::int64_t programs) {
  if (const char* text = std::getenv("VERLA_TEST_RENDER_INTERVAL_MS")) {
    char* end = nullptr;
    const long long ms = std::strtoll(text, &end, 10);
    if (end != text && *end == '\0' && ms >= 0) return ms;
  }
  return programs;
}

}  // namespace verla::terminal
