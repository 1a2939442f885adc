#include "terminal/charset.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <cerrno>
#include <cstring>

#include "terminal/cp437.h"

namespace verla::terminal {

namespace {

// Plain ASCII stand-ins for every CP437 glyph, one character each, for when
// neither the codeset nor the line-drawing set has it.
constexpr char kLowStandIns[] = " oo*****#o#mfdd*><|!PS_|^v><L-^v";
constexpr char kHighStandIns[] =
    "CueaaaaceeeiiiAA"   // 80
    "EaAooouuyOUcLYPf"   // 90
    "aiounNao?--//!<>"   // A0
    "###|++++++|+++++"   // B0
    "++++-++++++++=++"   // C0
    "+++++++++++#####"   // D0
    "aBGpSsutFOOd8fen"   // E0
    "=+><||/~o..vn2# ";  // F0
static_assert(sizeof kLowStandIns == 33 && sizeof kHighStandIns == 129);

char StandIn(std::uint8_t b) {
  if (b < 0x20) return kLowStandIns[b];
  if (b < 0x7F) return static_cast<char>(b);
  if (b == 0x7F) return '^';
  return kHighStandIns[b - 0x80];
}

// The VT100 line-drawing character for each box glyph 0xB3..0xDA, by the
// sides it joins (double lines become single ones, the nearest the set has):
// x vertical, q horizontal, l k m j corners, t u w v tees, n cross.
constexpr char kBoxLines[] = "xuuukkuxkjjjkmvwtqnttmlvwtqnvvwwmmllnnjl";
static_assert(sizeof kBoxLines == 0xDA - 0xB3 + 2);

// The VT100 line-drawing character for a CP437 glyph, 0 for none. Box lines
// and shades always go through the set; the few symbols it also has are
// used only when the codeset lacks them.
char LineDrawingFor(std::uint8_t b, bool boxOnly) {
  if (b >= 0xB3 && b <= 0xDA) return kBoxLines[b - 0xB3];
  if (b >= 0xB0 && b <= 0xB2) return 'a';  // shades: the checkerboard
  if (b >= 0xDB && b <= 0xDF) return '0';  // blocks: the solid block
  if (boxOnly) return 0;
  switch (b) {
    case 0x04:
      return '`';  // diamond
    case 0x9C:
      return '}';  // pound sign
    case 0xE3:
      return '{';  // pi
    case 0xF1:
      return 'g';  // plus/minus
    case 0xF2:
      return 'z';  // greater or equal
    case 0xF3:
      return 'y';  // less or equal
    case 0xF8:
      return 'f';  // degree
    case 0xF9:
    case 0xFA:
      return '~';  // bullet
    default:
      return 0;
  }
}

// What the terminal sends for a VT100 line-drawing character, from its
// `acsc` pairs; 0 when it has none fit to send.
char TerminalLineDrawing(const std::string& acsc, char vt100) {
  for (std::size_t i = 0; i + 1 < acsc.size(); i += 2)
    if (acsc[i] == vt100) {
      const auto c = static_cast<unsigned char>(acsc[i + 1]);
      return c >= 0x20 && c < 0x7F ? static_cast<char>(c) : 0;
    }
  return 0;
}

class Converter {
 public:
  Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Converter() {
    if (ok()) iconv_close(cd_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
  // Converts `in`; false when it cannot be converted whole. `incomplete`
  // tells whether the input stopped in the middle of a character.
  bool Convert(std::string_view in, std::string& out, bool* incomplete = nullptr) {
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    char buf[16];
    char* inp = const_cast<char*>(in.data());
    std::size_t inLeft = in.size();
    char* outp = buf;
    std::size_t outLeft = sizeof buf;
    const std::size_t r = iconv(cd_, &inp, &inLeft, &outp, &outLeft);
    if (incomplete != nullptr) *incomplete = r == static_cast<std::size_t>(-1) && errno == EINVAL;
    if (r == static_cast<std::size_t>(-1) || inLeft != 0) return false;
    // Anything the converter keeps back (a shift state) must come out too.
    if (iconv(cd_, nullptr, nullptr, &outp, &outLeft) == static_cast<std::size_t>(-1)) return false;
    out.assign(buf, static_cast<std::size_t>(outp - buf));
    return true;
  }

 private:
  iconv_t cd_;
};

std::string Utf32(char32_t c) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[static_cast<std::size_t>(i)] = static_cast<char>((c >> (8 * i)) & 0xFF);
  return s;
}

char32_t FromUtf32(const std::string& s) {
  char32_t c = 0;
  for (int i = 3; i >= 0; --i) c = (c << 8) | static_cast<unsigned char>(s[static_cast<std::size_t>(i)]);
  return c;
}

void Set(Glyph& g, std::string_view bytes, bool lineDrawing) {
  g.length = static_cast<std::uint8_t>(bytes.size());
  std::memcpy(g.bytes, bytes.data(), bytes.size());
  g.lineDrawing = lineDrawing;
}

GlyphSet MakeUtf8Glyphs() {
  GlyphSet set;
  for (int b = 0; b < 256; ++b) {
    std::string utf8;
    AppendUtf8(utf8, Cp437ToUnicode(static_cast<std::uint8_t>(b)));
    Set(set.glyphs[static_cast<std::size_t>(b)], utf8, false);
  }
  return set;
}

}  // namespace

std::string EnvironmentCodeset() {
  locale_t loc = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
  if (loc == static_cast<locale_t>(nullptr)) loc = newlocale(LC_CTYPE_MASK, "C", static_cast<locale_t>(nullptr));
  if (loc == static_cast<locale_t>(nullptr)) return "ANSI_X3.4-1968";
  std::string codeset = nl_langinfo_l(CODESET, loc);
  freelocale(loc);
  return codeset;
}

bool IsUtf8(std::string_view codeset) {
  std::string lower;
  for (char c : codeset)
    if (c != '-' && c != '_') lower.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c));
  return lower == "utf8";
}

const GlyphSet& Utf8Glyphs() {
  static const GlyphSet set = MakeUtf8Glyphs();
  return set;
}

GlyphSet GlyphsFor(std::string_view codeset, const TerminalCaps& caps) {
  if (IsUtf8(codeset)) return Utf8Glyphs();
  GlyphSet set;
  const std::string name(codeset);
  Converter toCodeset(name.c_str(), "UTF-32LE");
  const bool haveLineDrawing = !caps.lineDrawingOn.empty() && !caps.lineDrawingOff.empty();
  bool usedLineDrawing = false;
  for (int i = 0; i < 256; ++i) {
    const auto b = static_cast<std::uint8_t>(i);
    Glyph& g = set.glyphs[b];
    if (b == 0) {
      Set(g, " ", false);
      continue;
    }
    if (b >= 0x20 && b < 0x7F) {
      Set(g, std::string_view(reinterpret_cast<const char*>(&b), 1), false);
      continue;
    }
    const char box = LineDrawingFor(b, true);
    if (box == 0 && toCodeset.ok()) {
      // One byte of the codeset's own printable range (never a C0 or C1
      // control, never DEL); wider forms could take two cells.
      std::string out;
      if (toCodeset.Convert(Utf32(Cp437ToUnicode(b)), out) && out.size() == 1 &&
          static_cast<unsigned char>(out[0]) >= 0xA0) {
        Set(g, out, false);
        continue;
      }
    }
    const char vt100 = LineDrawingFor(b, false);
    const char sent = haveLineDrawing && vt100 != 0 ? TerminalLineDrawing(caps.acsc, vt100) : 0;
    if (sent != 0) {
      Set(g, std::string_view(&sent, 1), true);
      usedLineDrawing = true;
      continue;
    }
    const char standIn = StandIn(b);
    Set(g, std::string_view(&standIn, 1), false);
  }
  if (usedLineDrawing) {
    set.lineDrawingOn = caps.lineDrawingOn;
    set.lineDrawingOff = caps.lineDrawingOff;
    set.lineDrawingEnable = caps.lineDrawingEnable;
  }
  return set;
}

KeyCharset KeyCharsetFor(std::string_view codeset) {
  KeyCharset keys;
  keys.high.fill(-1);
  if (IsUtf8(codeset)) return keys;
  keys.utf8 = false;
  const std::string name(codeset);
  Converter fromCodeset("UTF-32LE", name.c_str());
  if (!fromCodeset.ok()) return keys;
  for (int b = 0x80; b < 0x100; ++b) {
    const char byte = static_cast<char>(b);
    std::string out;
    bool incomplete = false;
    if (!fromCodeset.Convert(std::string_view(&byte, 1), out, &incomplete)) {
      // A byte that starts a longer character: the codeset is not one byte
      // a character, and only ASCII is read from it.
      if (incomplete) {
        keys.high.fill(-1);
        return keys;
      }
      continue;
    }
    if (out.size() != 4) continue;
    const char32_t ch = FromUtf32(out);
    if (ch < 0xA0) continue;  // C1 controls stand for no character
    const int pc = UnicodeToCp437(ch);
    if (pc >= 0x80) keys.high[static_cast<std::size_t>(b - 0x80)] = static_cast<std::int16_t>(pc);
  }
  return keys;
}

}  // namespace verla::terminal
