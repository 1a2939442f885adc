#include "terminal/charset.h"

#include <gtest/gtest.h>

#include <string>

#include "terminal/cp437.h"

namespace verla::terminal {
namespace {

// A terminal with xterm's line-drawing set (ESC ( 0 in, ESC ( B out), one
// with the Linux console's (SO and SI, made available once with ESC ) 0),
// and one without any.
TerminalCaps XtermCaps() {
  TerminalCaps caps;
  caps.known = true;
  caps.lineDrawingOn = "\x1b(0";
  caps.lineDrawingOff = "\x1b(B";
  caps.acsc = "``aaffggiijjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~";
  return caps;
}
TerminalCaps LinuxCaps() {
  TerminalCaps caps;
  caps.known = true;
  caps.lineDrawingOn = "\x0e";
  caps.lineDrawingOff = "\x0f";
  caps.lineDrawingEnable = "\x1b)0";
  caps.acsc = "++,,--..00``aaffgghhiijjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~";
  return caps;
}

bool BoxOrShade(int b) { return b >= 0xB0 && b <= 0xDA; }

// Whatever the codeset and the terminal, each CP437 byte goes out as one
// printable byte of the codeset (never a C0 or C1 control, never DEL), the
// frames and shades through the line-drawing set where the terminal has
// one, the printable ASCII as itself.
TEST(Charset, OutsideUtf8EveryGlyphIsOnePrintableByte) {
  const struct {
    const char* name;
    const char* codeset;
    TerminalCaps caps;
    bool lineDrawing;
    bool highBytes;  // the codeset has printable bytes of 0xA0..0xFF
  } cases[] = {
      {"ASCII on xterm", "ANSI_X3.4-1968", XtermCaps(), true, false},
      {"ASCII on the Linux console", "ANSI_X3.4-1968", LinuxCaps(), true, false},
      {"ASCII without a line-drawing set", "ANSI_X3.4-1968", TerminalCaps{}, false, false},
      {"Latin-1 on xterm", "ISO-8859-1", XtermCaps(), true, true},
      {"Latin-9 without a line-drawing set", "ISO-8859-15", TerminalCaps{}, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const GlyphSet set = GlyphsFor(c.codeset, c.caps);
    int throughTheSet = 0;
    for (int b = 0; b < 256; ++b) {
      const Glyph& g = set.glyphs[static_cast<std::size_t>(b)];
      ASSERT_EQ(g.length, 1) << "byte " << b;
      const auto out = static_cast<unsigned char>(g.bytes[0]);
      EXPECT_TRUE((out >= 0x20 && out < 0x7F) || (c.highBytes && out >= 0xA0))
          << "byte " << b << " sent as " << int{out};
      if (b >= 0x20 && b < 0x7F) {
        EXPECT_EQ(out, b);
      }
      if (BoxOrShade(b)) {
        EXPECT_EQ(g.lineDrawing, c.lineDrawing) << "byte " << b;
      }
      if (g.lineDrawing) {
        ++throughTheSet;
        EXPECT_NE(c.caps.acsc.find(static_cast<char>(out)), std::string::npos) << "byte " << b;
      }
    }
    EXPECT_EQ(set.lineDrawingOn, c.lineDrawing ? c.caps.lineDrawingOn : "");
    EXPECT_EQ(set.lineDrawingOff, c.lineDrawing ? c.caps.lineDrawingOff : "");
    EXPECT_EQ(set.lineDrawingEnable, c.lineDrawing ? c.caps.lineDrawingEnable : "");
    EXPECT_EQ(throughTheSet > 0, c.lineDrawing);
  }
}

// Which byte each glyph becomes: the VT100 line character for the sides a
// frame piece joins (double lines as single ones), as the terminal's acsc
// names it; the locale's own character where it has the glyph; else a
// plain ASCII stand-in.
TEST(Charset, EachGlyphAsTheNearestTheTerminalAndTheLocaleHave) {
  TerminalCaps remapped = XtermCaps();
  remapped.acsc = "qQxX";  // a terminal that wants other bytes for two of them
  const GlyphSet ascii = GlyphsFor("ANSI_X3.4-1968", XtermCaps());
  const GlyphSet latin1 = GlyphsFor("ISO-8859-1", XtermCaps());
  const GlyphSet bare = GlyphsFor("ANSI_X3.4-1968", TerminalCaps{});
  const GlyphSet odd = GlyphsFor("ANSI_X3.4-1968", remapped);
  const struct {
    const char* name;
    const GlyphSet& set;
    std::uint8_t byte;
    char sent;
    bool lineDrawing;
  } cases[] = {
      {"single vertical", ascii, 0xB3, 'x', true},
      {"double horizontal", ascii, 0xCD, 'q', true},
      {"double-down top left", ascii, 0xD5, 'l', true},
      {"double bottom right", ascii, 0xBC, 'j', true},
      {"single cross", ascii, 0xC5, 'n', true},
      {"single tee right", ascii, 0xC3, 't', true},
      {"medium shade", ascii, 0xB1, 'a', true},
      {"e acute in ASCII", ascii, 0x82, 'e', false},
      {"degree in ASCII, from the set", ascii, 0xF8, 'f', true},
      {"e acute in Latin-1", latin1, 0x82, '\xE9', false},
      {"pound in Latin-1", latin1, 0x9C, '\xA3', false},
      {"degree in Latin-1", latin1, 0xF8, '\xB0', false},
      {"shade in Latin-1, from the set", latin1, 0xB1, 'a', true},
      {"smiley", ascii, 0x01, 'o', false},
      {"house (DEL's glyph)", ascii, 0x7F, '^', false},
      {"no-break space", ascii, 0xFF, ' ', false},
      {"frame without a set", bare, 0xC4, '-', false},
      {"corner without a set", bare, 0xDA, '+', false},
      {"vertical without a set", bare, 0xBA, '|', false},
      {"shade without a set", bare, 0xB1, '#', false},
      {"a renamed line character", odd, 0xC4, 'Q', true},
      {"a character the terminal lacks", odd, 0xDA, '+', false},
  };
  for (const auto& c : cases) {
    const Glyph& g = c.set.glyphs[c.byte];
    EXPECT_EQ(g.Text(), std::string(1, c.sent)) << c.name;
    EXPECT_EQ(g.lineDrawing, c.lineDrawing) << c.name;
  }
}

// Under UTF-8 every byte goes out as the UTF-8 of its CP437 glyph, whatever
// the terminal's line-drawing set.
TEST(Charset, Utf8IsTheGlyphsOwn) {
  for (const char* codeset : {"UTF-8", "utf8"}) {
    const GlyphSet set = GlyphsFor(codeset, XtermCaps());
    EXPECT_TRUE(set.lineDrawingOn.empty());
    for (int b = 0; b < 256; ++b) {
      std::string want;
      AppendUtf8(want, Cp437ToUnicode(static_cast<std::uint8_t>(b)));
      EXPECT_EQ(set.glyphs[static_cast<std::size_t>(b)].Text(), want) << codeset << " byte " << b;
      EXPECT_FALSE(set.glyphs[static_cast<std::size_t>(b)].lineDrawing);
    }
  }
}

}  // namespace
}  // namespace verla::terminal
