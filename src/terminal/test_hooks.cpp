/*
 * Keeps a running total of terminal bytes, which NoteSent appends to a notes file once it has
 * changed; a test build can also override the render interval.
 */
#include "terminal/test_hooks.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

namespace verla::terminal {

// The notes file and the count (see run/process_state.h); -1: no notes.
int gSentNotesFd = -1;
std::uint64_t gBytesSent = 0;
std::uint64_t gBytesNoted = 0;

void OpenSentNotes() {
#ifdef VERLA_TEST_HOOKS
  const char* path = std::getenv(kSentNotesVariable);
  if (path != nullptr && *path != '\0' && gSentNotesFd < 0)
    gSentNotesFd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
#endif
}

void CountSent(std::size_t bytes) { gBytesSent += bytes; }

void NoteSent() {
  if (gSentNotesFd < 0 || gBytesSent == gBytesNoted) return;
  // Set before the write, so a failed note is not retried until more bytes are counted.
  gBytesNoted = gBytesSent;
  // Filled backwards from the newline; a 64-bit count has at most 20 digits, so it fits.
  char line[24];
  std::size_t n = sizeof line;
  line[--n] = '\n';
  std::uint64_t v = gBytesSent;
  do {
    line[--n] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  [[maybe_unused]] const ssize_t written = write(gSentNotesFd, line + n, sizeof line - n);
}

std::int64_t RenderIntervalMs(std::int64_t programs) {
#ifdef VERLA_TEST_HOOKS
  if (const char* text = std::getenv(kRenderIntervalVariable)) {
    char* end = nullptr;
    const long long ms = std::strtoll(text, &end, 10);
    // The number must use up the text: "250" gives 250, while "250ms", "-1" and an empty text give
    // `programs`.
    if (end != text && *end == '\0' && ms >= 0) return ms;
  }
#endif
  return programs;
}

}  // namespace verla::terminal
