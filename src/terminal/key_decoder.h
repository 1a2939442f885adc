#pragma once
// Turns the bytes a terminal sends into the keys of the PC keyboard: a
// character, or a function/cursor key given by its PC scan code. The decoder
// is pure: it is fed bytes with the time they arrived and told the time when
// nothing arrives, and it never reads the terminal itself.
//
// What it understands, from one table of sequences: xterm and VTE (ESC O P,
// CSI with modifier parameters), the Linux console (ESC [ [ A), rxvt and
// PuTTY (ESC [ 11 ~, with ^ $ @ as modifier finals), VT220 and tmux/screen
// (ESC [ 1 ~ Home, ESC [ 4 ~ End), arrows in CSI and SS3 form. A sequence may
// come split over several reads. A lone Esc is told from the start of a
// sequence by the time that follows it: only when no further byte has come
// within kEscapeTimeoutMs is it a key of its own; Esc followed by a byte
// that starts no sequence is Esc and then that key, at once. Unknown
// sequences are swallowed whole. Alt-1 and Alt-2 (ESC 1, ESC 2, or the bytes
// 0xB1 and 0xB2 where they are no character) are F1 and F2, for terminals
// that keep F1 for themselves. Characters arrive in UTF-8 or in a single-byte codeset (see
// KeyCharset) and become their CP437 byte, or are dropped when CP437 has none.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "terminal/charset.h"

namespace verla::terminal {

// A key as the PC BIOS gives it: ch != 0 is a character; ch == 0 means a
// function or cursor key whose scan code is in scan.
struct PcKey {
  std::uint8_t ch = 0;
  std::uint8_t scan = 0;
  friend bool operator==(const PcKey&, const PcKey&) = default;
};

// How long a lone Esc waits for the rest of a sequence, as editors do: long
// enough for a function key whose bytes straggle in over a slow link.
inline constexpr std::int64_t kEscapeTimeoutMs = 100;
// How long a sequence already under way (ESC [ or ESC O seen) may take to
// finish before it is dropped.
inline constexpr std::int64_t kSequenceTimeoutMs = 500;

// The keys decoded and not yet read. Like the PC's keyboard buffer it holds
// a fixed number of keys and drops those typed past that, so keys typed
// during a long scan cost no memory. It holds more than the PC's fifteen: a
// terminal delivers a pasted answer all at once, before the form reads any
// of it, and a paste of every answer of the form must fit.
inline constexpr std::size_t kKeyQueueCapacity = 256;

class KeyQueue {
 public:
  bool empty() const { return count_ == 0; }
  std::size_t size() const { return count_; }
  const PcKey& front() const { return keys_[head_]; }
  void pop_front() {
    head_ = (head_ + 1) % kKeyQueueCapacity;
    --count_;
  }
  // A key past the capacity is dropped.
  void push_back(const PcKey& key) {
    if (count_ == kKeyQueueCapacity) return;
    keys_[(head_ + count_) % kKeyQueueCapacity] = key;
    ++count_;
  }
  void clear() { head_ = count_ = 0; }

 private:
  std::array<PcKey, kKeyQueueCapacity> keys_{};
  std::size_t head_ = 0;
  std::size_t count_ = 0;
};

class KeyDecoder {
 public:
  KeyDecoder() = default;
  explicit KeyDecoder(const KeyCharset& charset) : charset_(charset) {}

  // Bytes read from the terminal at time nowMs (any monotonic millisecond
  // clock). They continue whatever is pending, however late they come: only
  // Tick resolves by time.
  void Feed(std::string_view bytes, std::int64_t nowMs);
  // Time passes and no further byte has arrived: resolves a lone Esc, drops
  // a stalled sequence, once its deadline is reached.
  void Tick(std::int64_t nowMs);
  // When Tick must next be called to resolve what is pending, if anything.
  std::optional<std::int64_t> Deadline() const;

  bool HasKey() const { return !keys_.empty(); }
  PcKey PopKey();
  // Ctrl-C (byte 3 from the terminal) is Ctrl-Break, not a key: it raises a
  // flag that this takes down. A character typed as the glyph of code 3
  // still comes out as the key 3.
  bool TakeBreak();
  // The terminal's suspend character (stty susp; -1: none) is a request to
  // suspend the program, not a key, from here on: it raises a flag that
  // TakeSuspend takes down. As with Ctrl-C, the glyph of its code typed as a
  // character still comes out as a key.
  void SetSuspendByte(int byte) { suspendByte_ = byte; }
  bool TakeSuspend();
  // Forget queued keys and any sequence under way.
  void Clear();

 private:
  enum class State { kGround, kEscape, kCsi, kSs3, kLinuxF, kUtf8 };
  void FeedByte(std::uint8_t b);
  void FinishSequence(char final);
  void Ground(std::uint8_t b);

  void PushHigh(std::uint8_t b);

  KeyCharset charset_{};
  State state_ = State::kGround;
  std::int64_t now_ = 0;    // time of the bytes being fed
  std::int64_t since_ = 0;  // when the pending escape started
  std::string params_;      // parameter bytes of a CSI/SS3 sequence
  char32_t utf8Value_ = 0;
  char32_t utf8Min_ = 0;
  int utf8Left_ = 0;
  bool break_ = false;
  int suspendByte_ = -1;
  bool suspend_ = false;
  KeyQueue keys_;
};

}  // namespace verla::terminal
