#include "terminal/key_decoder.h"

#include "terminal/cp437.h"

namespace verla::terminal {

namespace {

// PC scan codes of one key: alone, with Shift, with Ctrl, with Alt.
struct ScanCodes {
  std::uint8_t plain, shift, ctrl, alt;
};
constexpr ScanCodes kUp{72, 72, 141, 152};
constexpr ScanCodes kDown{80, 80, 145, 160};
constexpr ScanCodes kLeft{75, 75, 115, 155};
constexpr ScanCodes kRight{77, 77, 116, 157};
constexpr ScanCodes kHome{71, 71, 119, 151};
constexpr ScanCodes kEnd{79, 79, 117, 159};
constexpr ScanCodes kPgUp{73, 73, 132, 153};
constexpr ScanCodes kPgDn{81, 81, 118, 161};
constexpr ScanCodes kIns{82, 82, 146, 162};
constexpr ScanCodes kDel{83, 83, 147, 163};
constexpr ScanCodes kBackTab{15, 15, 15, 15};
constexpr ScanCodes Fn(int n) {  // F1..F10
  return {static_cast<std::uint8_t>(58 + n), static_cast<std::uint8_t>(83 + n), static_cast<std::uint8_t>(93 + n),
          static_cast<std::uint8_t>(103 + n)};
}
constexpr ScanCodes kF11{133, 135, 137, 139};
constexpr ScanCodes kF12{134, 136, 138, 140};

enum Modifier { kNone, kShift, kCtrl, kAlt };

// How a sequence is written after ESC:
//   kTilde  "[" number "~"  (also rxvt's finals "$" Shift, "^" Ctrl, "@" Ctrl+Shift)
//   kLetter "[" or "O", then optional parameters, then a letter
//   kCsi    as kLetter, CSI form only;  kSs3  as kLetter, SS3 form only
//   kLinux  "[[" and a letter (Linux console F1..F5)
enum class Form { kTilde, kLetter, kCsi, kSs3, kLinux };

struct Sequence {
  Form form;
  int code;  // the number of kTilde, the final letter otherwise
  ScanCodes key;
  int modifier = -1;  // fixed by the sequence itself (rxvt), -1: from parameters
};

constexpr Sequence kSequences[] = {
    // Arrows and Home/End: xterm, VTE, tmux/screen, PuTTY, Linux (CSI and SS3).
    {Form::kLetter, 'A', kUp},
    {Form::kLetter, 'B', kDown},
    {Form::kLetter, 'C', kRight},
    {Form::kLetter, 'D', kLeft},
    {Form::kLetter, 'H', kHome},
    {Form::kLetter, 'F', kEnd},
    {Form::kCsi, 'Z', kBackTab},
    // rxvt: Shift+arrow in CSI, Ctrl+arrow in SS3 with lower-case letters.
    {Form::kCsi, 'a', kUp, kShift},
    {Form::kCsi, 'b', kDown, kShift},
    {Form::kCsi, 'c', kRight, kShift},
    {Form::kCsi, 'd', kLeft, kShift},
    {Form::kSs3, 'a', kUp, kCtrl},
    {Form::kSs3, 'b', kDown, kCtrl},
    {Form::kSs3, 'c', kRight, kCtrl},
    {Form::kSs3, 'd', kLeft, kCtrl},
    // F1..F4: xterm/VTE/tmux SS3 form, and CSI with modifiers (ESC [ 1 ; 5 P).
    {Form::kLetter, 'P', Fn(1)},
    {Form::kLetter, 'Q', Fn(2)},
    {Form::kLetter, 'R', Fn(3)},
    {Form::kLetter, 'S', Fn(4)},
    // Linux console.
    {Form::kLinux, 'A', Fn(1)},
    {Form::kLinux, 'B', Fn(2)},
    {Form::kLinux, 'C', Fn(3)},
    {Form::kLinux, 'D', Fn(4)},
    {Form::kLinux, 'E', Fn(5)},
    // VT220 editing keys (Find/Select are Home/End on tmux, screen, Linux),
    // rxvt's Home/End, and the numbered function keys of all of them.
    {Form::kTilde, 1, kHome},
    {Form::kTilde, 2, kIns},
    {Form::kTilde, 3, kDel},
    {Form::kTilde, 4, kEnd},
    {Form::kTilde, 5, kPgUp},
    {Form::kTilde, 6, kPgDn},
    {Form::kTilde, 7, kHome},
    {Form::kTilde, 8, kEnd},
    {Form::kTilde, 11, Fn(1)},
    {Form::kTilde, 12, Fn(2)},
    {Form::kTilde, 13, Fn(3)},
    {Form::kTilde, 14, Fn(4)},
    {Form::kTilde, 15, Fn(5)},
    {Form::kTilde, 17, Fn(6)},
    {Form::kTilde, 18, Fn(7)},
    {Form::kTilde, 19, Fn(8)},
    {Form::kTilde, 20, Fn(9)},
    {Form::kTilde, 21, Fn(10)},
    {Form::kTilde, 23, kF11},
    {Form::kTilde, 24, kF12},
};

constexpr std::size_t kMaxParams = 16;

// '1' and '2' with the eighth bit set, as terminals that send Alt as the
// eighth bit give Alt-1 and Alt-2.
constexpr std::uint8_t kMeta1 = 0x80 | '1';
constexpr std::uint8_t kMeta2 = 0x80 | '2';
constexpr int kScanF1 = Fn(1).plain;
constexpr int kScanF2 = Fn(2).plain;

// xterm's modifier parameter: 1 + (1 Shift | 2 Alt | 4 Ctrl | 8 Meta).
int ModifierFromParameter(int m) {
  if (m < 2) return kNone;
  const int bits = m - 1;
  if (bits & 4) return kCtrl;
  if (bits & (2 | 8)) return kAlt;
  if (bits & 1) return kShift;
  return kNone;
}

std::uint8_t ScanFor(const ScanCodes& key, int modifier) {
  switch (modifier) {
    case kShift:
      return key.shift;
    case kCtrl:
      return key.ctrl;
    case kAlt:
      return key.alt;
    default:
      return key.plain;
  }
}

// Numbers of a parameter string "1;5" -> {1, 5}; empty fields are 0. False
// when it holds anything but digits and semicolons.
bool ParseParams(const std::string& params, int (&out)[2], int& count) {
  count = 0;
  out[0] = out[1] = 0;
  if (params.empty()) return true;
  int value = 0;
  int fields = 1;
  for (char c : params) {
    if (c == ';') {
      if (fields <= 2) out[fields - 1] = value;
      ++fields;
      value = 0;
    } else if (c >= '0' && c <= '9') {
      value = value * 10 + (c - '0');
      if (value > 9999) value = 9999;
    } else {
      return false;
    }
  }
  if (fields <= 2) out[fields - 1] = value;
  count = fields;
  return true;
}

}  // namespace

void KeyDecoder::PushHigh(std::uint8_t b) {
  const int pc = charset_.high[b - 0x80];
  if (pc >= 0) {
    keys_.push_back(PcKey{static_cast<std::uint8_t>(pc), 0});
  } else if (b == kMeta1 || b == kMeta2) {
    // No character of the codeset: the 8-bit meta form of Alt-1 or Alt-2.
    keys_.push_back(PcKey{0, static_cast<std::uint8_t>(b == kMeta1 ? kScanF1 : kScanF2)});
  }
  // Other bytes that stand for nothing CP437 has are dropped.
}

PcKey KeyDecoder::PopKey() {
  const PcKey k = keys_.front();
  keys_.pop_front();
  return k;
}

bool KeyDecoder::TakeBreak() {
  const bool b = break_;
  break_ = false;
  return b;
}

bool KeyDecoder::TakeSuspend() {
  const bool s = suspend_;
  suspend_ = false;
  return s;
}

void KeyDecoder::Clear() {
  keys_.clear();
  state_ = State::kGround;
  params_.clear();
  utf8Left_ = 0;
}

std::optional<std::int64_t> KeyDecoder::Deadline() const {
  switch (state_) {
    case State::kEscape:
      return since_ + kEscapeTimeoutMs;
    case State::kCsi:
    case State::kSs3:
    case State::kLinuxF:
      return since_ + kSequenceTimeoutMs;
    default:
      return std::nullopt;
  }
}

void KeyDecoder::Tick(std::int64_t nowMs) {
  const auto deadline = Deadline();
  if (!deadline || nowMs < *deadline) return;
  if (state_ == State::kEscape) keys_.push_back(PcKey{27, 0});
  // A sequence that stalled is dropped unfinished.
  state_ = State::kGround;
  params_.clear();
}

void KeyDecoder::Feed(std::string_view bytes, std::int64_t nowMs) {
  now_ = nowMs;
  for (char c : bytes) FeedByte(static_cast<std::uint8_t>(c));
}

void KeyDecoder::Ground(std::uint8_t b) {
  if (b == suspendByte_ && b != 0x03) {
    suspend_ = true;
    return;
  }
  switch (b) {
    case 0x1B:
      state_ = State::kEscape;
      since_ = now_;
      return;
    case 0x03:
      break_ = true;
      return;
    case 0x0D:
    case 0x0A:
      keys_.push_back(PcKey{13, 0});
      return;
    case 0x08:
    case 0x7F:
      keys_.push_back(PcKey{8, 0});
      return;
    case 0x00:  // Ctrl-@ (Ctrl-Space): the PC gives it as 0, 3
      keys_.push_back(PcKey{0, 3});
      return;
    default:
      break;
  }
  if (b < 0x80) {
    keys_.push_back(PcKey{b, 0});
  } else if (!charset_.utf8) {
    PushHigh(b);
  } else if (b == kMeta1 || b == kMeta2) {
    // Not UTF-8 on its own: the 8-bit meta form of Alt-1 or Alt-2.
    keys_.push_back(PcKey{0, static_cast<std::uint8_t>(b == kMeta1 ? kScanF1 : kScanF2)});
  } else if (b >= 0xC2 && b <= 0xDF) {
    utf8Value_ = b & 0x1F;
    utf8Left_ = 1;
    utf8Min_ = 0x80;
    state_ = State::kUtf8;
  } else if (b >= 0xE0 && b <= 0xEF) {
    utf8Value_ = b & 0x0F;
    utf8Left_ = 2;
    utf8Min_ = 0x800;
    state_ = State::kUtf8;
  } else if (b >= 0xF0 && b <= 0xF4) {
    utf8Value_ = b & 0x07;
    utf8Left_ = 3;
    utf8Min_ = 0x10000;
    state_ = State::kUtf8;
  }
  // Stray continuation bytes and invalid leads are dropped.
}

void KeyDecoder::FeedByte(std::uint8_t b) {
  switch (state_) {
    case State::kGround:
      Ground(b);
      return;

    case State::kUtf8:
      if ((b & 0xC0) != 0x80) {  // broken character: drop it, start afresh
        state_ = State::kGround;
        Ground(b);
        return;
      }
      utf8Value_ = (utf8Value_ << 6) | (b & 0x3F);
      if (--utf8Left_ > 0) return;
      state_ = State::kGround;
      if (utf8Value_ >= utf8Min_ && utf8Value_ <= 0x10FFFF) {
        const int pc = UnicodeToCp437(utf8Value_);
        if (pc > 0) keys_.push_back(PcKey{static_cast<std::uint8_t>(pc), 0});
      }
      return;

    case State::kEscape:
      if (b == '[') {
        state_ = State::kCsi;
        params_.clear();
      } else if (b == 'O') {
        state_ = State::kSs3;
        params_.clear();
      } else if (b == 0x1B) {  // Esc twice: the first was a key of its own
        keys_.push_back(PcKey{27, 0});
        since_ = now_;
      } else if (b == '1' || b == '2') {
        // Alt-1 and Alt-2: F1 and F2 for terminals that keep F1 themselves.
        keys_.push_back(PcKey{0, static_cast<std::uint8_t>(b == '1' ? kScanF1 : kScanF2)});
        state_ = State::kGround;
      } else {
        // Esc, then any other key: both are keys, however soon the second
        // came (a multiplexer such as tmux joins an Esc and the key typed
        // after it within its escape time into one Alt key). The program
        // has no other Alt key to lose.
        keys_.push_back(PcKey{27, 0});
        state_ = State::kGround;
        Ground(b);
      }
      return;

    case State::kCsi:
    case State::kSs3:
      if (state_ == State::kCsi && b == '[' && params_.empty()) {
        state_ = State::kLinuxF;
        return;
      }
      if (b >= 0x20 && b <= 0x3F && b != '$') {  // parameters and intermediates
        if (params_.size() < kMaxParams)
          params_.push_back(static_cast<char>(b));
        else
          params_.push_back('!');  // too long: keep swallowing, match nothing
        if (params_.size() > kMaxParams + 1) params_.resize(kMaxParams + 1);
        return;
      }
      if ((b >= 0x40 && b <= 0x7E) || b == '$') {
        FinishSequence(static_cast<char>(b));
        return;
      }
      // A control byte or non-ASCII cuts the sequence off; it is dropped and
      // the byte taken afresh.
      state_ = State::kGround;
      params_.clear();
      Ground(b);
      return;

    case State::kLinuxF:
      if (b >= 0x40 && b <= 0x7E) {
        FinishSequence(static_cast<char>(b));
      } else {
        state_ = State::kGround;
        Ground(b);
      }
      return;
  }
}

void KeyDecoder::FinishSequence(char final) {
  const State form = state_;
  state_ = State::kGround;
  int p[2];
  int count = 0;
  const bool numeric = ParseParams(params_, p, count);
  params_.clear();
  if (!numeric) return;  // private or intermediate forms: none is a key

  for (const Sequence& s : kSequences) {
    int modifier = kNone;
    switch (s.form) {
      case Form::kLinux:
        if (form != State::kLinuxF || final != s.code) continue;
        break;
      case Form::kTilde: {
        if (form != State::kCsi || count < 1 || p[0] != s.code) continue;
        if (final == '~')
          modifier = count >= 2 ? ModifierFromParameter(p[1]) : kNone;
        else if (final == '$')
          modifier = kShift;
        else if (final == '^' || final == '@')
          modifier = kCtrl;
        else
          continue;
        break;
      }
      case Form::kLetter:
      case Form::kCsi:
      case Form::kSs3:
        if (form == State::kLinuxF || final != s.code) continue;
        if (s.form == Form::kCsi && form != State::kCsi) continue;
        if (s.form == Form::kSs3 && form != State::kSs3) continue;
        // ESC [ 1 ; 5 A (xterm), ESC O 5 A / ESC [ 5 A (older terminals)
        if (count >= 2)
          modifier = ModifierFromParameter(p[1]);
        else if (count == 1)
          modifier = ModifierFromParameter(p[0]);
        break;
    }
    if (s.modifier >= 0) modifier = s.modifier;
    keys_.push_back(PcKey{0, ScanFor(s.key, modifier)});
    return;
  }
  // Unknown: swallowed whole.
}

}  // namespace verla::terminal
