/*
 * Checks the code page table in both directions and the UTF-8 encoder. Chosen glyphs are compared
 * by hand, then bytes 1 to 255 go to Unicode and back to show that no two share a glyph. The C
 * library's converter serves as a second source where it is available. Characters without a byte
 * must give -1.
 */
#include "common/cp437.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <set>

namespace verla {
namespace {

struct GlyphCase {
  std::uint8_t byte;
  char32_t glyph;
};

TEST(Cp437, ShowsTheStandardGlyphs) {
  const GlyphCase cases[] = {
      {0x00, U' '}, {0x01, U'☺'}, {0x03, U'♥'}, {0x07, U'•'}, {0x08, U'◘'}, {0x0A, U'◙'},      {0x0D, U'♪'},
      {0x1A, U'→'}, {0x1B, U'←'}, {0x1F, U'▼'}, {0x20, U' '}, {0x41, U'A'}, {0x7E, U'~'},      {0x7F, U'⌂'},
      {0x80, U'Ç'}, {0x9B, U'¢'}, {0x9E, U'₧'}, {0xA8, U'¿'}, {0xB0, U'░'}, {0xB3, U'│'},      {0xB8, U'╕'},
      {0xBE, U'╛'}, {0xC4, U'─'}, {0xCD, U'═'}, {0xD4, U'╘'}, {0xD5, U'╒'}, {0xDB, U'█'},      {0xE1, U'ß'},
      {0xE6, U'µ'}, {0xEA, U'Ω'}, {0xF9, U'∙'}, {0xFA, U'·'}, {0xFE, U'■'}, {0xFF, U'\u00A0'},
  };
  for (const GlyphCase& c : cases) EXPECT_EQ(Cp437ToUnicode(c.byte), c.glyph) << "byte 0x" << std::hex << int{c.byte};
}

// Byte 0 is left out because it shows as a space, as 0x20 does, and one glyph can come back as
// only one byte.
TEST(Cp437, EveryByteOtherThanZeroHasItsOwnPrintableGlyphAndComesBack) {
  std::set<char32_t> seen;
  for (int b = 1; b < 256; ++b) {
    const char32_t glyph = Cp437ToUnicode(static_cast<std::uint8_t>(b));
    EXPECT_GE(glyph, U' ') << "byte " << b << " would reach the terminal as a control code";
    // 0xFF maps to U+00A0, the first code after this range, and so passes.
    EXPECT_FALSE(glyph >= 0x7F && glyph < 0xA0) << "byte " << b << " maps to a C1 control";
    EXPECT_TRUE(seen.insert(glyph).second) << "byte " << b << " shares its glyph";
    EXPECT_EQ(UnicodeToCp437(glyph), b) << "glyph of byte " << b;
  }
}

// The printable bytes against the C library's own CP437 converter, an
// independent copy of the code page (it gives 0x01-0x1F and 0x7F as control
// codes, which the screen shows as their glyphs instead).
TEST(Cp437, PrintableBytesMatchTheSystemsCodePage) {
  // Naming the byte order keeps iconv from putting a byte order mark before the character, so four
  // bytes of output are enough.
  const iconv_t cd = iconv_open("UTF-32LE", "CP437");
  if (cd == reinterpret_cast<iconv_t>(-1)) GTEST_SKIP() << "the C library has no CP437 converter";
  for (int b = 0x20; b < 0x100; ++b) {
    if (b == 0x7F) continue;
    char in = static_cast<char>(b);
    unsigned char out[4] = {};
    char* inp = &in;
    char* outp = reinterpret_cast<char*>(out);
    // iconv moves the pointers and lowers the counts, so they are set afresh for each byte.
    std::size_t inLeft = 1, outLeft = sizeof out;
    ASSERT_NE(iconv(cd, &inp, &inLeft, &outp, &outLeft), static_cast<std::size_t>(-1)) << "byte " << b;
    // Lowest byte first; the top byte is widened to unsigned before its shift, which could
    // overflow an int.
    const char32_t expected = out[0] | (out[1] << 8) | (out[2] << 16) | (static_cast<char32_t>(out[3]) << 24);
    EXPECT_EQ(Cp437ToUnicode(static_cast<std::uint8_t>(b)), expected) << "byte 0x" << std::hex << b;
    EXPECT_EQ(UnicodeToCp437(expected), b) << "glyph U+" << std::hex << static_cast<std::uint32_t>(expected);
  }
  iconv_close(cd);
}

TEST(Cp437, CharactersOutsideTheCodePageHaveNoByte) {
  for (char32_t ch : {U'€', U'À', U'中', U'😀', U'\u2028', U'\u0100'})
    EXPECT_EQ(UnicodeToCp437(ch), -1) << static_cast<std::uint32_t>(ch);
}

TEST(Cp437, Utf8EncodesEachLength) {
  // One to four bytes, and U+07FF as the last character that fits in two.
  const struct {
    char32_t ch;
    const char* utf8;
  } cases[] = {
      {U'A', "A"}, {U'é', "\xC3\xA9"}, {U'─', "\xE2\x94\x80"}, {U'😀', "\xF0\x9F\x98\x80"}, {0x7FF, "\xDF\xBF"},
  };
  for (const auto& c : cases) {
    std::string out;
    AppendUtf8(out, c.ch);
    EXPECT_EQ(out, c.utf8) << static_cast<std::uint32_t>(c.ch);
  }
}

}  // namespace
}  // namespace verla
