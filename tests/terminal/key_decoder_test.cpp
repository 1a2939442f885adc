#include "terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace verla::terminal {
namespace {

// The PC keyboard stream (a character, or 0 then a scan code) that the reads
// give, each read `gapMs` after the one before, with the time then left to
// run out. As the backend does, the decoder is told of the time that passed
// before each read (it wakes at a pending deadline when nothing comes).
std::vector<int> Decode(const std::vector<std::string>& reads, std::int64_t gapMs = 1,
                        const KeyCharset& charset = KeyCharset{}) {
  KeyDecoder d(charset);
  std::int64_t now = 1000;
  std::vector<int> out;
  auto drain = [&] {
    while (d.HasKey()) {
      const PcKey k = d.PopKey();
      out.push_back(k.ch);
      if (k.ch == 0) out.push_back(k.scan);
    }
  };
  for (const std::string& r : reads) {
    d.Tick(now);
    d.Feed(r, now);
    drain();
    now += gapMs;
  }
  d.Tick(now + 10000);
  drain();
  return out;
}

struct Case {
  const char* name;
  std::vector<std::string> reads;
  std::vector<int> keys;
  std::int64_t gapMs = 1;
};

void Check(const std::vector<Case>& cases) {
  for (const Case& c : cases) EXPECT_EQ(Decode(c.reads, c.gapMs), c.keys) << c.name;
}

TEST(KeyDecoder, XtermAndVte) {
  Check({
      {"F1 SS3", {"\x1bOP"}, {0, 59}},
      {"F2 SS3", {"\x1bOQ"}, {0, 60}},
      {"F3 SS3", {"\x1bOR"}, {0, 61}},
      {"F4 SS3", {"\x1bOS"}, {0, 62}},
      {"F5", {"\x1b[15~"}, {0, 63}},
      {"F6", {"\x1b[17~"}, {0, 64}},
      {"F10", {"\x1b[21~"}, {0, 68}},
      {"F11", {"\x1b[23~"}, {0, 133}},
      {"F12", {"\x1b[24~"}, {0, 134}},
      {"up CSI", {"\x1b[A"}, {0, 72}},
      {"down CSI", {"\x1b[B"}, {0, 80}},
      {"right CSI", {"\x1b[C"}, {0, 77}},
      {"left CSI", {"\x1b[D"}, {0, 75}},
      {"up SS3", {"\x1bOA"}, {0, 72}},
      {"left SS3", {"\x1bOD"}, {0, 75}},
      {"right SS3", {"\x1bOC"}, {0, 77}},
      {"home CSI", {"\x1b[H"}, {0, 71}},
      {"end CSI", {"\x1b[F"}, {0, 79}},
      {"home SS3", {"\x1bOH"}, {0, 71}},
      {"end SS3", {"\x1bOF"}, {0, 79}},
      {"insert", {"\x1b[2~"}, {0, 82}},
      {"delete", {"\x1b[3~"}, {0, 83}},
      {"page up", {"\x1b[5~"}, {0, 73}},
      {"page down", {"\x1b[6~"}, {0, 81}},
      {"shift F1", {"\x1b[1;2P"}, {0, 84}},
      {"ctrl F2", {"\x1b[1;5Q"}, {0, 95}},
      {"alt F10", {"\x1b[21;3~"}, {0, 113}},
      {"ctrl right", {"\x1b[1;5C"}, {0, 116}},
      {"ctrl left", {"\x1b[1;5D"}, {0, 115}},
      {"shift left is left", {"\x1b[1;2D"}, {0, 75}},
      {"alt up", {"\x1b[1;3A"}, {0, 152}},
      {"ctrl delete", {"\x1b[3;5~"}, {0, 147}},
      {"shift F12", {"\x1b[24;2~"}, {0, 136}},
      {"shift tab", {"\x1b[Z"}, {0, 15}},
      {"old modifier form", {"\x1bO2P"}, {0, 84}},
  });
}

TEST(KeyDecoder, LinuxConsole) {
  Check({
      {"F1", {"\x1b[[A"}, {0, 59}},
      {"F2", {"\x1b[[B"}, {0, 60}},
      {"F3", {"\x1b[[C"}, {0, 61}},
      {"F4", {"\x1b[[D"}, {0, 62}},
      {"F5", {"\x1b[[E"}, {0, 63}},
      {"home", {"\x1b[1~"}, {0, 71}},
      {"end", {"\x1b[4~"}, {0, 79}},
      {"unknown letter", {"\x1b[[Zq"}, {'q'}},
  });
}

TEST(KeyDecoder, RxvtPuttyVt220AndTmux) {
  Check({
      {"F1 rxvt/PuTTY", {"\x1b[11~"}, {0, 59}},
      {"F2 rxvt/PuTTY", {"\x1b[12~"}, {0, 60}},
      {"F3 rxvt/PuTTY", {"\x1b[13~"}, {0, 61}},
      {"F4 rxvt/PuTTY", {"\x1b[14~"}, {0, 62}},
      {"home rxvt", {"\x1b[7~"}, {0, 71}},
      {"end rxvt", {"\x1b[8~"}, {0, 79}},
      {"ctrl F1 rxvt", {"\x1b[11^"}, {0, 94}},
      {"shift F2 rxvt", {"\x1b[12$"}, {0, 85}},
      {"ctrl shift F1 rxvt", {"\x1b[11@"}, {0, 94}},
      {"shift left rxvt", {"\x1b[d"}, {0, 75}},
      {"ctrl left rxvt", {"\x1bOd"}, {0, 115}},
      {"ctrl right rxvt", {"\x1bOc"}, {0, 116}},
      {"find VT220 / home tmux", {"\x1b[1~"}, {0, 71}},
      {"select VT220 / end tmux", {"\x1b[4~"}, {0, 79}},
      {"F6 VT220", {"\x1b[17~"}, {0, 64}},
      {"F9 VT220", {"\x1b[20~"}, {0, 67}},
  });
}

TEST(KeyDecoder, PlainKeysAndUtf8) {
  Check({
      {"letters", {"aZ9 "}, {'a', 'Z', '9', ' '}},
      {"enter as CR", {"\r"}, {13}},
      {"enter as LF", {"\n"}, {13}},
      {"backspace as DEL", {"\x7f"}, {8}},
      {"backspace as BS", {"\x08"}, {8}},
      {"tab", {"\t"}, {9}},
      {"other control stays", {"\x01\x1a"}, {1, 26}},
      {"ctrl space", {std::string(1, '\0')}, {0, 3}},
      {"e acute", {"\xC3\xA9"}, {0x82}},
      {"sharp s", {"\xC3\x9F"}, {0xE1}},
      {"box line", {"\xE2\x94\x80"}, {0xC4}},
      {"smiley glyph", {"\xE2\x98\xBA"}, {1}},
      {"euro dropped",
       {"a\xE2\x82\xAC"
        "b"},
       {'a', 'b'}},
      {"CJK dropped", {"\xE4\xB8\xAD"}, {}},
      {"emoji dropped",
       {"\xF0\x9F\x98\x80"
        "x"},
       {'x'}},
      {"broken UTF-8 dropped", {"\xC3x\xFF\x80y"}, {'x', 'y'}},
      {"overlong dropped", {"\xC0\xA1\xE0\x80\xA1z"}, {'z'}},
  });
}

TEST(KeyDecoder, SplitReadsAndTheLoneEsc) {
  Check({
      {"F1 byte by byte", {"\x1b", "[", "1", "1", "~"}, {0, 59}},
      {"F1 SS3 split", {"\x1bO", "P"}, {0, 59}},
      {"ctrl right split", {"\x1b[1;", "5C"}, {0, 116}},
      {"UTF-8 split", {"\xE2", "\x94", "\x80"}, {0xC4}},
      {"lone Esc", {"\x1b"}, {27}},
      {"Esc then a key after the wait", {"\x1b", "a"}, {27, 'a'}, kEscapeTimeoutMs + 1},
      {"Esc then a sequence after the wait", {"\x1b", "\x1b[D"}, {27, 0, 75}, kEscapeTimeoutMs + 1},
      {"F1 with its bytes 60 ms apart", {"\x1b", "O", "P"}, {0, 59}, 60},
      {"rxvt F1 straggling in", {"\x1b", "[", "1", "1", "~"}, {0, 59}, 90},
      {"Esc Esc", {"\x1b\x1b"}, {27, 27}},
      {"Esc then Enter", {"\x1b\r"}, {27, 13}},
      {"Esc typed quickly before a key", {"\x1b", "[", "A"}, {0, 72}, 20},
      {"stalled sequence dropped", {"\x1b[1", "a"}, {'a'}, 600},
      {"keys around a sequence", {"a\x1b[Cb"}, {'a', 0, 77, 'b'}},
  });
}

// For terminals that keep F1 (and F2) for themselves.
TEST(KeyDecoder, AltOneAndAltTwoAreF1AndF2) {
  Check({
      {"Alt-1 as Esc 1",
       {"\x1b"
        "1"},
       {0, 59}},
      {"Alt-2 as Esc 2",
       {"\x1b"
        "2"},
       {0, 60}},
      {"Alt-1 split", {"\x1b", "1"}, {0, 59}, 60},
      {"Alt-1 as the 8-bit meta byte", {"\xB1"}, {0, 59}},
      {"Alt-2 as the 8-bit meta byte", {"\xB2"}, {0, 60}},
      {"Esc, then 1 after the wait", {"\x1b", "1"}, {27, '1'}, kEscapeTimeoutMs + 1},
      {"plus-minus typed in UTF-8 stays a character", {"\xC2\xB1"}, {0xF1}},
      {"1 and 2 alone", {"12"}, {'1', '2'}},
  });
}

// Esc and then a key other than 1 or 2 (the Alt keys the program uses) are
// both keys, whether the second came in the same read (a multiplexer joins
// them into an Alt key), soon after, or after the wait: the field editor
// takes the Esc, the next field the key.
TEST(KeyDecoder, EscThenAnotherKeyIsEscAndThatKey) {
  Check({
      {"Esc 3 forty milliseconds apart", {"5", "\x1b", "3"}, {'5', 27, '3'}, 40},
      {"Esc 3 joined by tmux",
       {"\x1b"
        "3"},
       {27, '3'}},
      {"Esc 3 after tmux's half second", {"\x1b", "3"}, {27, '3'}, 150},
      {"Esc y", {"\x1by"}, {27, 'y'}},
      {"Esc a", {"\x1b", "a"}, {27, 'a'}, 5},
      {"Esc and Space", {"\x1b "}, {27, ' '}},
      {"Esc x then a", {"\x1bxa"}, {27, 'x', 'a'}},
      {"Esc then a letter that starts no sequence", {"\x1bP"}, {27, 'P'}},
      {"Esc then e acute", {"\x1b\xC3\xA9"}, {27, 0x82}},
      {"Esc then Backspace", {"\x1b\x7f"}, {27, 8}},
      {"Esc Esc 3",
       {"\x1b\x1b"
        "3"},
       {27, 27, '3'}},
      {"Esc then an arrow, at once", {"\x1b\x1b[C"}, {27, 0, 77}},
      {"Alt-1 stays F1",
       {"\x1b"
        "1x"},
       {0, 59, 'x'}},
      {"Alt-2 stays F2", {"\x1b", "2"}, {0, 60}, 40},
  });
  // In a single-byte codeset the key after Esc is a character of it.
  EXPECT_EQ(Decode({"\x1b\xE9"}, 1, KeyCharsetFor("ISO-8859-1")), (std::vector<int>{27, 0x82}));
  // Resolved at once: nothing is left waiting for the time to pass.
  KeyDecoder d;
  d.Feed(
      "\x1b"
      "3",
      0);
  EXPECT_FALSE(d.Deadline().has_value());
  ASSERT_TRUE(d.HasKey());
  EXPECT_EQ(d.PopKey(), (PcKey{27, 0}));
  ASSERT_TRUE(d.HasKey());
  EXPECT_EQ(d.PopKey(), (PcKey{'3', 0}));
}

// A byte read late still continues what was pending: only a wait that ends
// with nothing read resolves the lone Esc.
TEST(KeyDecoder, BytesReadLateStillContinueTheSequence) {
  KeyDecoder d;
  d.Feed("\x1b", 0);
  d.Feed("OP", 10 * kEscapeTimeoutMs);
  ASSERT_TRUE(d.HasKey());
  EXPECT_EQ(d.PopKey(), (PcKey{0, 59}));
  EXPECT_FALSE(d.HasKey());
}

// Typed bytes in a single-byte locale: Latin-1 e acute is CP437 0x82 as the
// UTF-8 one is; a byte that is no character there may be Alt-1.
TEST(KeyDecoder, KeysInTheLocalesCodeset) {
  const KeyCharset latin1 = KeyCharsetFor("ISO-8859-1");
  const KeyCharset ascii = KeyCharsetFor("ANSI_X3.4-1968");
  const struct {
    const char* name;
    const KeyCharset& charset;
    std::string bytes;
    std::vector<int> keys;
  } cases[] = {
      {"Latin-1 e acute", latin1, "\xE9", {0x82}},
      {"Latin-1 capital A umlaut", latin1, "\xC4", {0x8E}},
      {"Latin-1 plus-minus is a character", latin1, "\xB1", {0xF1}},
      {"Latin-1 no-break space", latin1, "\xA0", {0xFF}},
      {"Latin-1 C1 byte dropped",
       latin1,
       "a\x85"
       "b",
       {'a', 'b'}},
      {"Latin-1 a and o umlaut", latin1, "\xE4\xF6", {0x84, 0x94}},
      {"Latin-1 characters CP437 lacks dropped", latin1, "\xC3\xA9x", {'x'}},
      {"ASCII high byte dropped",
       ascii,
       "a\xE9"
       "b",
       {'a', 'b'}},
      {"ASCII meta Alt-1", ascii, "\xB1", {0, 59}},
      {"sequences as ever", latin1, "\x1bOP\x1b[D", {0, 59, 0, 75}},
  };
  for (const auto& c : cases) EXPECT_EQ(Decode({c.bytes}, 1, c.charset), c.keys) << c.name;
}

TEST(KeyDecoder, UnknownSequencesAreSwallowedWhole) {
  Check({
      {"bracketed paste mark", {"\x1b[200~x"}, {'x'}},
      {"unknown number", {"\x1b[99~x"}, {'x'}},
      {"device attributes reply", {"\x1b[?1;2cx"}, {'x'}},
      {"focus in", {"\x1b[Ix"}, {'x'}},
      {"unknown SS3", {"\x1bOxy"}, {'y'}},
      {"cut by a control byte", {"\x1b[12\r"}, {13}},
      {"cut by Esc", {"\x1b[12\x1b[A"}, {0, 72}},
      {"keypad five", {"\x1b[E\x1b[G"}, {}},
      {"very long", {"\x1b[1;2;3;4;5;6;7;8;9;10;11;12~q"}, {'q'}},
  });
}

TEST(KeyDecoder, LoneEscWaitsOnlyItsTime) {
  KeyDecoder d;
  d.Feed("\x1b", 100);
  ASSERT_TRUE(d.Deadline().has_value());
  EXPECT_EQ(*d.Deadline(), 100 + kEscapeTimeoutMs);
  d.Tick(100 + kEscapeTimeoutMs - 1);
  EXPECT_FALSE(d.HasKey());
  d.Tick(100 + kEscapeTimeoutMs);
  ASSERT_TRUE(d.HasKey());
  EXPECT_EQ(d.PopKey(), (PcKey{27, 0}));
  EXPECT_FALSE(d.Deadline().has_value());
}

TEST(KeyDecoder, CtrlCIsBreakNotAKey) {
  KeyDecoder d;
  d.Feed("a\x03", 0);
  EXPECT_TRUE(d.TakeBreak());
  EXPECT_FALSE(d.TakeBreak());
  ASSERT_TRUE(d.HasKey());
  EXPECT_EQ(d.PopKey().ch, 'a');
  EXPECT_FALSE(d.HasKey());
  // The heart glyph is character 3 typed, not Ctrl-C.
  d.Feed("\xE2\x99\xA5", 0);
  EXPECT_FALSE(d.TakeBreak());
  ASSERT_TRUE(d.HasKey());
  EXPECT_EQ(d.PopKey().ch, 3);
}

// The terminal's suspend character, whatever stty made it, asks for a
// suspend and is no key; without one (disabled, or none given) Ctrl-Z is the
// key 26 as on the PC. Ctrl-C stays Ctrl-Break even when it is also the
// suspend character, and the arrow glyph of code 26 typed is still a key.
TEST(KeyDecoder, TheSuspendCharacterAsksForASuspend) {
  const struct {
    const char* name;
    int suspendByte;
    std::string typed;
    bool suspend;
    std::vector<int> keys;
  } cases[] = {
      {"Ctrl-Z, the usual susp",
       0x1A,
       "a\x1a"
       "b",
       true,
       {'a', 'b'}},
      {"no suspend character", -1, "a\x1a", false, {'a', 26}},
      {"susp set to Ctrl-Y", 0x19, "\x1a\x19", true, {26}},
      {"the arrow glyph of code 26 typed", 0x1A, "\xE2\x86\x92", false, {26}},
      {"it cuts a sequence under way short", 0x1A, "\x1b[1\x1a", true, {}},
  };
  for (const auto& c : cases) {
    KeyDecoder d;
    d.SetSuspendByte(c.suspendByte);
    d.Feed(c.typed, 0);
    d.Tick(10000);
    EXPECT_EQ(d.TakeSuspend(), c.suspend) << c.name;
    EXPECT_FALSE(d.TakeSuspend()) << c.name << ": taken once";
    std::vector<int> keys;
    while (d.HasKey()) keys.push_back(d.PopKey().ch);
    EXPECT_EQ(keys, c.keys) << c.name;
  }
  KeyDecoder both;
  both.SetSuspendByte(0x03);
  both.Feed("\x03", 0);
  EXPECT_TRUE(both.TakeBreak());
  EXPECT_FALSE(both.TakeSuspend());
}

TEST(KeyDecoder, ClearForgetsKeysAndSequenceUnderWay) {
  KeyDecoder d;
  d.Feed("ab\x1b[1", 0);
  d.Clear();
  d.Feed("1~", 1);
  ASSERT_TRUE(d.HasKey());
  EXPECT_EQ(d.PopKey().ch, '1');
  ASSERT_TRUE(d.HasKey());
  EXPECT_EQ(d.PopKey().ch, '~');
  EXPECT_FALSE(d.HasKey());
}

// Keys typed while nobody reads them fill a queue of fixed size; the ones
// past it are dropped, as the PC's keyboard buffer dropped them, while a
// Ctrl-C among them still counts. Reading makes room again.
TEST(KeyDecoder, KeysPastTheQueueAreDroppedAndCtrlCStillCounts) {
  KeyDecoder d;
  std::string typed;
  for (int i = 0; i < 1000; ++i) typed += static_cast<char>('a' + i % 26);
  d.Feed(typed, 0);
  d.Feed("\x1bOP", 1);  // F1, past the end of the queue
  d.Feed("\x03", 2);
  EXPECT_TRUE(d.TakeBreak()) << "Ctrl-C typed after the queue is full";

  // One key read, one key more fits, behind the others.
  ASSERT_TRUE(d.HasKey());
  EXPECT_EQ(d.PopKey().ch, 'a');
  d.Feed("\x1bOQ", 3);  // F2
  d.Feed("z", 4);       // no room again
  std::string kept;
  int scan = 0;
  while (d.HasKey()) {
    const PcKey k = d.PopKey();
    if (k.ch == 0)
      scan = k.scan;
    else
      kept += static_cast<char>(k.ch);
  }
  EXPECT_EQ(kept, typed.substr(1, kKeyQueueCapacity - 1));
  EXPECT_EQ(scan, 60) << "the key typed once there was room";
  // Empty again: keys come through as before.
  d.Feed("xy", 5);
  ASSERT_TRUE(d.HasKey());
  EXPECT_EQ(d.PopKey().ch, 'x');
  ASSERT_TRUE(d.HasKey());
  EXPECT_EQ(d.PopKey().ch, 'y');
  EXPECT_FALSE(d.HasKey());
}

}  // namespace
}  // namespace verla::terminal
