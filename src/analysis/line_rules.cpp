// The line rules as the program runs them. One look over the line finds
// every text of the rules for all lines, the two group markers among them;
// only a line that holds a marker is looked over again for its group's
// texts. Each look tests the line for the two bytes that begin each text,
// sixteen positions at once, and compares whole texts only where one can
// begin, so the rules cost a small fixed amount per byte of the line.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "analysis/line_rules.h"
#include "common/text_to_integer.h"

namespace verla::analysis {

std::int32_t NumberAt(std::string_view line, std::ptrdiff_t position) {
  if (position < 1) position = 1;
  const auto from = static_cast<std::size_t>(position - 1);
  if (from >= line.size()) return 0;
  std::string_view cut = line.substr(from, 2);
  const auto space = cut.find(' ');
  if (space != std::string_view::npos) cut = cut.substr(0, space);
  return TextToInteger(cut);
}

void TakePeriodDate(std::string_view line, std::ptrdiff_t slashPosition, ActivityTallies& tallies,
                    bool& periodStartTaken) {
  std::ptrdiff_t from = slashPosition - 2;
  if (from < 1) from = 1;
  const auto start = static_cast<std::size_t>(from - 1);
  const std::string_view date = start < line.size() ? line.substr(start, 8) : std::string_view();
  if (!periodStartTaken) {
    tallies.PeriodStart.Assign(date);
    periodStartTaken = true;
  } else {
    tallies.PeriodEnd.Assign(date);
  }
}

namespace {

std::uint64_t Load8(const unsigned char* p) {
  std::uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// Up to eight bytes from p, zero-filled behind the last of them.
std::uint64_t LoadUpTo8(const unsigned char* p, std::size_t n) {
  if (n >= 8) return Load8(p);
  unsigned char buf[8] = {};
  std::memcpy(buf, p, n);
  return Load8(buf);
}

// Finds which of up to 32 fixed texts (each three bytes or longer) a line
// holds. A text can begin only where the line holds the text's first two
// bytes; sixteen positions at a time are tested against all first pairs at
// once (one position at a time on a short line or without SSE2). At each
// position that passes, only the texts that share a bucket with its first
// three bytes are compared, eight bytes at a time.
template <std::size_t N>
class TextSet {
  static_assert(N <= 32);

 public:
  explicit TextSet(const std::array<std::string_view, N>& texts) {
    // The texts sorted by the bucket of their first three bytes, keeping
    // their order.
    std::array<std::size_t, 257> starts{};
    for (std::string_view t : texts) ++starts[static_cast<std::size_t>(Bucket(Head(t))) + 1];
    for (std::size_t b = 0; b < 256; ++b) starts[b + 1] += starts[b];
    std::array<std::size_t, 256> fill = {};
    for (std::size_t b = 0; b < 256; ++b) fill[b] = starts[b];
    for (std::size_t k = 0; k < N; ++k) {
      const std::string_view t = texts[k];
      Text& e = texts_[fill[static_cast<std::size_t>(Bucket(Head(t)))]++];
      e.text = t;
      e.bit = 1u << k;
      e.head = Head(t);
      const std::size_t head = std::min<std::size_t>(t.size(), 8);
      e.headMask = head == 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * head)) - 1;
      AddPair(static_cast<unsigned char>(t[0]), static_cast<unsigned char>(t[1]));
    }
    for (std::size_t b = 0; b < 256; ++b) {
      first_[b] = static_cast<std::uint8_t>(starts[b]);
      count_[b] = static_cast<std::uint8_t>(starts[b + 1] - starts[b]);
    }
  }

  // Bit k set when the line holds text k.
  std::uint32_t Find(std::string_view line) const {
    const auto* p = reinterpret_cast<const unsigned char*>(line.data());
    const std::size_t n = line.size();
    std::uint32_t found = 0;
#if defined(__SSE2__)
    if (n >= 17) {
      // Sixteen positions per test, each test reading 17 bytes; the last
      // test overlaps the one before it and skips what that one covered.
      std::size_t i = 0;
      for (; i + 17 <= n; i += 16)
        for (unsigned m = PairsAt(p + i); m != 0; m &= m - 1)
          found |= TextsAt(p, n, i + static_cast<std::size_t>(__builtin_ctz(m)));
      if (i + 1 < n) {
        const std::size_t last = n - 17;
        for (unsigned m = PairsAt(p + last) >> (i - last); m != 0; m &= m - 1)
          found |= TextsAt(p, n, i + static_cast<std::size_t>(__builtin_ctz(m)));
      }
      return found;
    }
#endif
    for (std::size_t i = 0; i + 1 < n; ++i)
      if (HoldsPair(p[i], p[i + 1])) found |= TextsAt(p, n, i);
    return found;
  }

 private:
  static std::uint64_t Head(std::string_view t) {
    return LoadUpTo8(reinterpret_cast<const unsigned char*>(t.data()), std::min<std::size_t>(t.size(), 8));
  }
  // Texts are found through a bucket of their first three bytes (every
  // text has three or more).
  static unsigned Bucket(std::uint64_t head) {
    return static_cast<std::uint32_t>((head & 0xFFFFFF) * 0x9E3779B1u) >> 24;
  }

  // The texts that begin at position i.
  std::uint32_t TextsAt(const unsigned char* p, std::size_t n, std::size_t i) const {
    const std::size_t left = n - i;
    if (left < 3) return 0;
    const std::uint64_t here = LoadUpTo8(p + i, left);
    const unsigned bucket = Bucket(here);
    std::uint32_t found = 0;
    for (unsigned j = first_[bucket], e = j + count_[bucket]; j < e; ++j) {
      const Text& t = texts_[j];
      if ((here & t.headMask) == t.head && t.text.size() <= left &&
          (t.text.size() <= 8 || std::memcmp(p + i + 8, t.text.data() + 8, t.text.size() - 8) == 0))
        found |= t.bit;
    }
    return found;
  }

  struct Text {
    std::string_view text;
    std::uint32_t bit = 0;
    std::uint64_t head = 0;      // the first eight bytes (fewer, zero-filled)
    std::uint64_t headMask = 0;  // which bytes of head count
  };

  void AddPair(unsigned char first, unsigned char second) {
    const unsigned pair = first | static_cast<unsigned>(second) << 8;
    if (HoldsPair(first, second)) return;
    pairBits_[pair >> 6] |= std::uint64_t{1} << (pair & 63);
#if defined(__SSE2__)
    pairFirstV_[pairs_] = _mm_set1_epi8(static_cast<char>(first));
    pairSecondV_[pairs_] = _mm_set1_epi8(static_cast<char>(second));
    ++pairs_;
#endif
  }
  bool HoldsPair(unsigned char first, unsigned char second) const {
    const unsigned pair = first | static_cast<unsigned>(second) << 8;
    return (pairBits_[pair >> 6] >> (pair & 63) & 1) != 0;
  }

#if defined(__SSE2__)
  // Bit j set when a first pair of some text stands at q + j (q has at
  // least 17 readable bytes).
  unsigned PairsAt(const unsigned char* q) const {
    const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
    const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + 1));
    __m128i hit = _mm_setzero_si128();
    for (int k = 0; k < pairs_; ++k)
      hit = _mm_or_si128(hit, _mm_and_si128(_mm_cmpeq_epi8(here, pairFirstV_[k]), _mm_cmpeq_epi8(next, pairSecondV_[k])));
    return static_cast<unsigned>(_mm_movemask_epi8(hit));
  }
  __m128i pairFirstV_[N] = {};
  __m128i pairSecondV_[N] = {};
  int pairs_ = 0;
#endif
  std::array<std::uint64_t, 1024> pairBits_{};  // a bit for each first pair
  std::array<Text, N> texts_{};
  std::array<std::uint8_t, 256> first_{};
  std::array<std::uint8_t, 256> count_{};
};

constexpr std::uint32_t Bit(int k) { return 1u << k; }

// Texts tested on every line; the first two mark the groups.
enum EveryText {
  kLogOnMark, kFileMark, kBadNames, kBirthdate, kPhone, kPassword, kCarrier, kNormal, kExceeded, kForced,
  kAutoLogoff, kBulletin, kPaged, kMessage, kNewUser, kCompressed, kQues, kNewsletter, kDoor,
  kOverDownload, kTimeLogged, kEveryTexts
};
const TextSet<kEveryTexts> kEveryLine({
    "] -", "* File", "BADNAMES.LST", "Birthdate error", "Phone number error", "Incorrect password",
    "DROPPING CARRIER.", "Signed off NORMALLY.", "EXCEEDED", "OFF by the SYSOP", "Auto logoff",
    "* Bulletin", "* Paged", "message left", "* New user", "* Compressed file", "* QUES", "Newsletter",
    "* DOOR #:", "* Over download", "Time Logged:",
});

// Texts of a log-on line; days in the order of CallsByDay. The hours and
// the date are found by their ":" and "/".
enum LogOnText { kSun, kMon, kTue, kWed, kThu, kFri, kSat, kLocalLogOn, k300, k1200, k2400, k9600, k14400, kLogOnTexts };
const TextSet<kLogOnTexts> kLogOnLine({
    "Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "locally", "300", "1200", "2400", "9600", "14400",
});

enum FileText {
  kUploaded, kDownloaded, kLocalFile, kZmodem, kYmodem, kYmodemG, kXmodemCrc, kXmodem1K, kXmodem, kFileTexts
};
const TextSet<kFileTexts> kFileLine({
    "UPLOADED", "downloaded", "locally", "Zmodem", "Ymodem", "Ymodem/G", "Xmodem/CRC", "Xmodem/1K", "Xmodem",
});

bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

// Bit h set when the line holds the two digits of hour h and a ":".
std::uint32_t HoursHeld(std::string_view line) {
  const auto* p = reinterpret_cast<const unsigned char*>(line.data());
  const std::size_t n = line.size();
  std::uint32_t hours = 0;
  std::size_t from = 2;
  while (from < n) {
    const void* colon = std::memchr(p + from, ':', n - from);
    if (colon == nullptr) break;
    const std::size_t i = static_cast<std::size_t>(static_cast<const unsigned char*>(colon) - p);
    if (IsDigit(p[i - 2]) && IsDigit(p[i - 1])) {
      const int h = (p[i - 2] - '0') * 10 + (p[i - 1] - '0');
      if (h < 24) hours |= Bit(h);
    }
    from = i + 1;
  }
  return hours;
}

// 1-based position of the first c, 0 when absent.
std::ptrdiff_t PositionOfByte(std::string_view line, char c) {
  const void* at = std::memchr(line.data(), c, line.size());
  return at == nullptr ? 0 : static_cast<const char*>(at) - line.data() + 1;
}

void LogOnRules(std::string_view line, ActivityTallies& t, bool& periodStartTaken) {
  const std::uint32_t held = kLogOnLine.Find(line);
  if (held & Bit(kLocalLogOn)) Raise(t.LocalLogons);
  if (held & Bit(k300)) Raise(t.Calls300);
  if (held & Bit(k1200)) Raise(t.Calls1200);
  if (held & Bit(k2400)) Raise(t.Calls2400);
  if (held & Bit(k9600)) Raise(t.Calls9600);
  if (held & Bit(k14400)) Raise(t.Calls14400);
  for (int d = kSun; d <= kSat; ++d)
    if (held & Bit(d)) Raise(t.CallsByDay[d]);
  if (const std::ptrdiff_t slash = PositionOfByte(line, '/')) TakePeriodDate(line, slash, t, periodStartTaken);
  for (std::uint32_t hours = HoursHeld(line); hours != 0; hours &= hours - 1)
    Raise(t.CallsByHour[__builtin_ctz(hours)]);
}

void FileRules(std::string_view line, ActivityTallies& t) {
  const std::uint32_t held = kFileLine.Find(line);
  if (held & Bit(kUploaded)) Raise(t.Uploads);
  if (held & Bit(kDownloaded)) {
    Raise(t.Downloads);
    if (held & Bit(kLocalFile)) Raise(t.LocalDownloads);
  }
  if (held & Bit(kZmodem)) Raise(t.ProtoZmodem);
  if (held & Bit(kYmodem)) Raise(t.ProtoYmodem);
  if (held & Bit(kYmodemG)) Raise(t.ProtoYmodemG);
  if (held & Bit(kXmodemCrc)) Raise(t.ProtoXmodemCrc);
  if (held & Bit(kXmodem1K)) Raise(t.ProtoXmodem1K);
  if (held & Bit(kXmodem)) {
    Raise(t.ProtoXmodem);
    if (held & Bit(kXmodemCrc)) Raise(t.ProtoXmodem, -1);
    if (held & Bit(kXmodem1K)) Raise(t.ProtoXmodem, -1);
  }
}

void EveryLineRules(std::string_view line, std::uint32_t held, ActivityTallies& t) {
  if (held & Bit(kBadNames)) Raise(t.BadNameHits);
  if (held & Bit(kBirthdate)) Raise(t.BirthdateErrors);
  if (held & Bit(kPhone)) Raise(t.PhoneErrors);
  if (held & Bit(kPassword)) Raise(t.BadPasswords);
  if (held & Bit(kCarrier)) Raise(t.DroppedCarrier);
  if (held & Bit(kNormal)) Raise(t.NormalLogoffs);
  if (held & Bit(kExceeded)) Raise(t.TimeExceeded);
  if (held & Bit(kForced)) Raise(t.ForcedOff);
  if (held & Bit(kAutoLogoff)) Raise(t.NoActivity);
  if (held & Bit(kBulletin)) Raise(t.BulletinsRead);
  if (held & Bit(kPaged)) Raise(t.SysopPages);
  if (held & Bit(kMessage)) {
    Raise(t.MessagesLeft);
    Raise(t.MessageLines, NumberAt(line, PositionOfByte(line, '*') + 2));
  }
  if (held & Bit(kNewUser)) Raise(t.NewUsers);
  if (held & Bit(kCompressed)) Raise(t.FilesViewed);
  if (held & Bit(kQues)) Raise(t.QuestionnaireAnswers);
  if (held & Bit(kNewsletter)) Raise(t.NewsletterReads);
  if (held & Bit(kDoor)) {
    Raise(t.DoorsEntered);
    const std::int32_t door = NumberAt(line, PositionOfByte(line, '#') + 3);
    if (door >= 1 && door <= kDoorUseEntries) Raise(t.DoorUse(door));
  }
  if (held & Bit(kOverDownload)) Raise(t.RatioRejections);
  if (held & Bit(kTimeLogged)) {
    const auto logged = line.find("Logged:");  // its first occurrence, maybe before "Time Logged:"
    Raise(t.MinutesOnline, NumberAt(line, static_cast<std::ptrdiff_t>(logged) + 1 + 8));
  }
}

}  // namespace

void ApplyLineRules(std::string_view line, ActivityTallies& tallies, bool& periodStartTaken) {
  line = line.substr(0, kLogLineCapacity);
  const std::uint32_t held = kEveryLine.Find(line);
  if (held & Bit(kLogOnMark)) LogOnRules(line, tallies, periodStartTaken);
  if (held & Bit(kFileMark)) FileRules(line, tallies);
  if (held & ~(Bit(kLogOnMark) | Bit(kFileMark))) EveryLineRules(line, held, tallies);
}

}  // namespace verla::analysis
