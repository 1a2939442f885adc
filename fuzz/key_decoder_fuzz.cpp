// The key decoder on arbitrary terminal input: arbitrary bytes, in arbitrary
// reads, at arbitrary times. It must never crash, and:
// - every key it gives is a character (ch != 0, no scan code) or a function
//   or cursor key (ch == 0 and a scan code);
// - after a read, whatever is still pending waits for a time still to come;
// - its deadline, once reached, resolves what was pending;
// - reads that arrive at the same moment decode as one read would;
// - with nothing pending, a printable character typed comes out as itself.
//
// The input is a list of commands. A command byte c, then:
//   c & 0x80 clear: a read of (c & 0x3F) bytes that follow, arriving after a
//                   pause chosen by the next byte;
//   c & 0x80 set:   time passes (the next byte chooses how long) and the
//                   decoder is told so.
// Keys are taken out after every read, as the program reads them, so the
// keyboard buffer's cap (keys past it are dropped) never comes into play: a
// joined read is cut before it could hold more keys than the buffer takes.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/key_decoder.h"

namespace {

using verla::terminal::KeyDecoder;
using verla::terminal::PcKey;

void Require(bool condition) {
  if (!condition) std::abort();
}

// Pauses of 0 ms up to about 8 s, with many below the escape timeout and
// around the sequence timeout.
std::int64_t Pause(std::uint8_t b) { return (static_cast<std::int64_t>(b) * b) / 8; }

// A read gives at most one key a byte; a joined read stays below the cap.
constexpr std::size_t kJoinedReadBytes = verla::terminal::kKeyQueueCapacity - 1;

struct Decoded {
  std::vector<PcKey> keys;
  bool sawBreak = false;
};

void Drain(KeyDecoder& d, Decoded& out) {
  while (d.HasKey()) {
    const PcKey k = d.PopKey();
    Require((k.ch != 0) == (k.scan == 0));
    out.keys.push_back(k);
  }
  if (d.TakeBreak()) out.sawBreak = true;
}

// After a read at `now`, a pending deadline lies ahead of it.
void RequireDeadlineAhead(const KeyDecoder& d, std::int64_t now) {
  const std::optional<std::int64_t> deadline = d.Deadline();
  Require(!deadline || *deadline > now);
}

// Lets everything pending run out, then types a printable character: it is
// the one key that comes out.
void FinishWithPrintable(KeyDecoder& d, std::int64_t& now, std::uint8_t printable, Decoded& out) {
  if (const auto deadline = d.Deadline()) {
    now = *deadline;
    d.Tick(now);
  }
  Require(!d.Deadline());
  d.Tick(now + 10000);
  Require(!d.Deadline());
  Drain(d, out);
  const std::size_t before = out.keys.size();
  d.Feed(std::string_view(reinterpret_cast<const char*>(&printable), 1), now);
  Drain(d, out);
  Require(out.keys.size() == before + 1);
  Require(out.keys.back() == (PcKey{printable, 0}));
  Require(!d.Deadline());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // As given: each read on its own.
  KeyDecoder split;
  Decoded splitOut;
  // The same bytes with the reads of one moment joined into one read.
  KeyDecoder joined;
  Decoded joinedOut;
  std::string pendingRead;

  std::int64_t now = 1'000'000;
  std::int64_t joinedTime = now;
  auto flushJoined = [&] {
    if (pendingRead.empty()) return;
    // As the backend does: it wakes at a pending deadline when nothing came.
    joined.Tick(joinedTime);
    joined.Feed(pendingRead, joinedTime);
    RequireDeadlineAhead(joined, joinedTime);
    pendingRead.clear();
    Drain(joined, joinedOut);
  };

  std::size_t i = 0;
  while (i < size) {
    const std::uint8_t command = data[i++];
    const std::int64_t pause = i < size ? Pause(data[i++]) : 0;
    if (pause > 0) flushJoined();
    now += pause;
    joinedTime = now;
    if (command & 0x80) {
      split.Tick(now);
      if (const auto deadline = split.Deadline()) Require(*deadline > now);
      flushJoined();
      joined.Tick(now);
    } else {
      const std::size_t length = std::min<std::size_t>(command & 0x3F, size - i);
      const std::string_view bytes(reinterpret_cast<const char*>(data + i), length);
      i += length;
      split.Tick(now);
      split.Feed(bytes, now);
      RequireDeadlineAhead(split, now);
      Drain(split, splitOut);
      if (pendingRead.size() + bytes.size() > kJoinedReadBytes) flushJoined();
      pendingRead.append(bytes);
    }
  }
  flushJoined();

  const std::uint8_t printable = static_cast<std::uint8_t>(0x20 + (size ? data[size - 1] : 0) % 95);
  std::int64_t splitNow = now, joinedNow = now;
  FinishWithPrintable(split, splitNow, printable, splitOut);
  FinishWithPrintable(joined, joinedNow, printable, joinedOut);

  Require(splitOut.keys == joinedOut.keys);
  Require(splitOut.sawBreak == joinedOut.sawBreak);
  return 0;
}
