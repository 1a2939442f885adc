/*
 * Writes a made-up activity log until it reaches the size asked for, one caller session or one
 * edge-case line at a time. GenerateActivityLog owns the text and the random source; Writer holds
 * references to both, plus a clock and date that the sessions move forward and the edge lines only
 * read. The loop and the writer draw from the same random source, so a draw added, dropped or
 * moved, or a table that grows, can change everything after it for a given seed.
 */
#include "support/activity_log_generator.h"

#include <array>
#include <string_view>

namespace verla::testing {

namespace {

// Works in unsigned 64-bit arithmetic, where overflow wraps by definition, so a seed gives the
// same numbers on every platform. The std distributions do not promise that.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 1) {}
  std::uint64_t Next() {  // splitmix64
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Gives 0 to n - 1. n must be above 0, or the remainder divides by zero.
  int Below(int n) { return static_cast<int>(Next() % static_cast<std::uint64_t>(n)); }
  // True for draws 0 to percent - 1, so 30 means 30 of 100, 0 is never and 100 always. It uses up
  // one draw either way.
  bool Chance(int percent) { return Below(100) < percent; }
  template <typename T, std::size_t N>
  const T& Pick(const std::array<T, N>& items) {
    return items[static_cast<std::size_t>(Below(static_cast<int>(N)))];
  }

 private:
  std::uint64_t state_;
};

// Monty starts with the weekday text Mon, so a search for day names can also hit a caller's name.
constexpr std::array<std::string_view, 18> kFirstNames = {"Ada", "Bo",  "Cal", "Dot", "Eli", "Fay",
                                                          "Gus", "Ivy", "Jo",  "Kit", "Lu",  "Ned",
                                                          "Ora", "Pip", "Rue", "Sid", "Tam", "Monty"};
constexpr std::array<std::string_view, 16> kLastNames = {"Quill", "Tern",  "Wren", "Fenn", "Marsh", "Brook",
                                                         "Heath", "Stone", "Reed", "Vale", "Birch", "Holt",
                                                         "Pike",  "Lark",  "Moss", "Crane"};
constexpr std::array<std::string_view, 7> kDays = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr std::array<std::string_view, 5> kSpeeds = {"300", "1200", "2400", "9600", "14400"};
// Some names begin with another one: Ymodem is the start of Ymodem/G, and Xmodem of Xmodem/CRC and
// Xmodem/1K. A reader that tests the short name first would take the long ones for it.
constexpr std::array<std::string_view, 6> kProtocols = {"Zmodem", "Ymodem",     "Ymodem/G",
                                                        "Xmodem", "Xmodem/CRC", "Xmodem/1K"};
constexpr std::array<std::string_view, 12> kFileNames = {"SPIN", "TIDE", "REEF",  "GALE",  "FERN", "DUNE",
                                                         "KELP", "MOOR", "SLATE", "BRINE", "COVE", "HAZE"};
constexpr std::array<std::string_view, 5> kExtensions = {"ZIP", "ARC", "TXT", "LZH", "EXE"};
constexpr std::array<std::string_view, 5> kLogOffs = {"Signed off NORMALLY.", "DROPPING CARRIER.",
                                                      "Time limit EXCEEDED", "Logged OFF by the SYSOP",
                                                      "Auto logoff, no activity"};
// Pieces the edge-case lines are stitched from: every text of the rules,
// cut and whole, and the bytes the reader and the number cuts care about.
constexpr std::array<std::string_view, 58> kPieces = {"] -",
                                                      "]-",
                                                      "* File",
                                                      "* Fil",
                                                      "locally",
                                                      "300",
                                                      "1200",
                                                      "2400",
                                                      "9600",
                                                      "14400",
                                                      "1440",
                                                      "Sun",
                                                      "Mon",
                                                      "Tue",
                                                      "Wed",
                                                      "Thu",
                                                      "Fri",
                                                      "Sat",
                                                      "sun",
                                                      "/",
                                                      "00:",
                                                      "12:00:30",
                                                      "23:",
                                                      "24:",
                                                      "9:",
                                                      "UPLOADED",
                                                      "uploaded",
                                                      "downloaded",
                                                      "DOWNLOADED",
                                                      "Zmodem",
                                                      "Ymodem/G",
                                                      "Xmodem/CRC",
                                                      "Xmodem/1K",
                                                      "Xmodem",
                                                      "BADNAMES.LST",
                                                      "Birthdate error",
                                                      "Phone number error",
                                                      "Incorrect password",
                                                      "DROPPING CARRIER.",
                                                      "Signed off NORMALLY.",
                                                      "EXCEEDED",
                                                      "OFF by the SYSOP",
                                                      "Auto logoff",
                                                      "* Bulletin",
                                                      "* Paged",
                                                      "message left",
                                                      "* New user",
                                                      "* Compressed file",
                                                      "* QUES",
                                                      "Newsletter",
                                                      "* DOOR #:",
                                                      "* Over download",
                                                      "Time Logged:",
                                                      "Logged:",
                                                      "#",
                                                      "*",
                                                      " ",
                                                      "$"};
constexpr std::array<std::string_view, 16> kNumberTexts = {"5", "37", "125", " 4",  "-3", "+7", "$F", "0",
                                                           "",  "x",  "201", "200", "99", "1",  "  ", "-"};

// Keeps the last two digits, so 7 gives 07 and 105 gives 05. n must not be negative.
std::string TwoDigits(int n) {
  return std::string{static_cast<char>('0' + n / 10 % 10), static_cast<char>('0' + n % 10)};
}

class Writer {
 public:
  // out and r must outlive the writer, which keeps references. The clock starts at 00:00 on the
  // first day. The weekday is taken as given and not worked out from the date, so the shape has to
  // supply a matching pair.
  Writer(std::string& out, Random& r, const LogShape& shape)
      : out_(out),
        r_(r),
        weekday_(shape.firstWeekday),
        day_(shape.firstDay),
        month_(shape.firstMonth),
        year_(shape.firstYear) {}

  void Line(std::string_view text) {
    out_.append(text);
    out_.append("\r\n");
  }
  std::string Clock() const { return TwoDigits(hour_) + ":" + TwoDigits(minute_); }
  // At 23:58 a step of 5 makes minute_ 63 and hour_ 0, then turns the day and leaves 00:03. The
  // test for 60 needs the minutes before they are reduced; without it each step between 00:00 and
  // 00:59 would turn the day again. A step may cross one hour mark at most, or hour 0 could be
  // jumped over; the callers pass 20 or less.
  void Advance(int minutes) {
    minute_ += minutes;
    hour_ = (hour_ + minute_ / 60) % 24;
    if (minute_ >= 60) NextDayIfMidnight();
    minute_ %= 60;
  }
  std::string Name() { return std::string(r_.Pick(kFirstNames)) + " " + std::string(r_.Pick(kLastNames)); }
  std::string FileName() { return std::string(r_.Pick(kFileNames)) + "." + std::string(r_.Pick(kExtensions)); }
  std::string Date() const { return TwoDigits(month_) + "/" + TwoDigits(day_) + "/" + TwoDigits(year_); }
  std::string_view DayName() const { return kDays[static_cast<std::size_t>(weekday_)]; }

  // One call from log-on to log-off, with the clock moving before each event. About 4 in 100
  // callers are refused instead: they get a refusal line and no log-on, and the session ends
  // there. A New user line can come before either.
  void Session() {
    const std::string who = Name();
    const int node = 1 + r_.Below(4);
    std::string logOn = std::string(DayName()) + " " + Date() + " " + Clock() + " [" + std::to_string(node) + "] - " +
                        who + " logged on ";
    logOn += r_.Chance(8) ? std::string("locally") : "at " + std::string(r_.Pick(kSpeeds)) + " bps";
    if (r_.Chance(6)) {
      Line(Clock() + " * New user " + who);
    }
    if (r_.Chance(4)) {
      const std::array<std::string, 4> refused = {
          Clock() + " Name " + who + " found in BADNAMES.LST", Clock() + " Birthdate error by " + who,
          Clock() + " Phone number error by " + who, Clock() + " Incorrect password by " + who};
      Line(r_.Pick(refused));
      Advance(1);
      return;
    }
    Line(logOn);
    const int events = r_.Below(7);
    int minutes = 0;
    for (int e = 0; e < events; ++e) {
      const int step = 1 + r_.Below(6);
      Advance(step);
      minutes += step;
      Event();
    }
    // The one minute extra keeps a call without events from logging 0; six events of 6 minutes
    // each give 37, the most there can be.
    Line(Clock() + " Time Logged: " + std::to_string(minutes + 1) + " minutes");
    Line(Clock() + " " + std::string(r_.Pick(kLogOffs)));
    // The next caller comes 1 to 20 minutes later, so sessions do not overlap, whatever node they
    // name.
    Advance(1 + r_.Below(20));
  }

  void Event() {
    const std::string at = Clock() + " ";
    switch (r_.Below(12)) {
      case 0:
      case 1:
      case 2: {
        const std::string_view how = r_.Chance(10) ? "downloaded locally with " : "downloaded with ";
        Line(at + "* File " + FileName() + " " + std::string(how) + std::string(r_.Pick(kProtocols)));
        break;
      }
      case 3:
        Line(at + "* File " + FileName() + " UPLOADED with " + std::string(r_.Pick(kProtocols)));
        break;
      case 4:
        Line(at + "* " + std::to_string(1 + r_.Below(40)) + " line message left to " + Name());
        break;
      case 5:
        Line(at + "* DOOR #: " + std::to_string(1 + r_.Below(5)) + " opened");
        break;
      case 6:
        Line(at + "* Bulletin " + std::to_string(1 + r_.Below(9)) + " read");
        break;
      case 7:
        Line(at + "* Paged the SysOp");
        break;
      case 8:
        Line(at + "* Compressed file view of " + FileName());
        break;
      case 9:
        Line(at + "* QUES questionnaire answered");
        break;
      case 10:
        Line(at + "Newsletter read");
        break;
      default:
        Line(at + "* Over download ratio, " + FileName() + " refused");
        break;
    }
  }

  // One line that sits on an edge of the reader or of the rules.
  void EdgeLine() {
    std::string s;
    switch (r_.Below(8)) {
      case 0:  // stitched from the rules' own texts
      case 1:
      case 2: {
        const int pieces = 1 + r_.Below(8);
        // The pieces are joined with nothing between them, so new texts can form: "1440" followed
        // by the number text "0" reads 14400.
        for (int i = 0; i < pieces; ++i) {
          s += r_.Pick(kPieces);
          if (r_.Chance(40)) s += r_.Pick(kNumberTexts);
        }
        break;
      }
      case 3:  // long: a text may straddle the 255th byte
        // With 250 x's, an UPLOADED behind them would fill bytes 251 to 258, across the 255 mark.
        // The second piece goes in at a random spot and pushes what follows further along.
        s.assign(static_cast<std::size_t>(240 + r_.Below(30)), 'x');
        s += r_.Pick(kPieces);
        s.insert(static_cast<std::size_t>(r_.Below(static_cast<int>(s.size()))), r_.Pick(kPieces));
        break;
      case 4:  // binary bytes among the texts
        for (int i = 0; i < 40; ++i) {
          if (r_.Chance(20)) s += r_.Pick(kPieces);
          const int b = r_.Below(256);
          // CR and byte 26 are left out: a CR could end the line early, and 26 is the DOS
          // end-of-file mark, at which a text reader may stop. LF and NUL can still occur.
          if (b != 13 && b != 26) s += static_cast<char>(b);
        }
        break;
      case 5:  // a lone LF inside a line, or CR CR LF at its end
        s = Clock() + " * File " + FileName() + "\n downloaded with Zmodem";
        if (r_.Chance(50)) s += "\r";
        break;
      case 6:  // markers with odd numbers behind them
        switch (r_.Below(3)) {
          case 0:
            s = "# * DOOR #:" + std::string(r_.Pick(kNumberTexts));
            break;
          case 1:
            s = "Time Logged:" + std::string(r_.Pick(kNumberTexts));
            break;
          default:
            s = "x" + std::string(r_.Pick(kNumberTexts)) + " message left *" + std::string(r_.Pick(kNumberTexts));
            break;
        }
        break;
      default:  // dates near the line's start
        // Date() writes two digits, which puts the first slash third in the date. Here it comes
        // second, or as the very first byte.
        s = std::string(r_.Chance(50) ? "1/5/94 " : "/") + "] - " + Name() + " " + Clock();
        break;
    }
    Line(s);
  }

 private:
  // Called just after the hour changed, so hour_ 0 means midnight was passed. Months turn after
  // day 28, which keeps the dates valid without a calendar: 12/28/99 is followed by 01/01/00.
  void NextDayIfMidnight() {
    if (hour_ != 0) return;
    weekday_ = (weekday_ + 1) % 7;
    if (++day_ > 28) {
      day_ = 1;
      if (++month_ > 12) {
        month_ = 1;
        year_ = (year_ + 1) % 100;
      }
    }
  }

  std::string& out_;
  Random& r_;
  int hour_ = 0;
  int minute_ = 0;
  int weekday_;
  int day_;
  int month_;
  int year_;
};

}  // namespace

std::string GenerateActivityLog(const LogShape& shape) {
  std::string out;
  out.reserve(shape.bytes + 4096);
  Random r(shape.seed);
  Writer w(out, r, shape);
  // The size is looked at between turns, so the log ends on a whole session or edge line and may
  // run a little longer than asked. A size of 0 gives an empty log.
  while (out.size() < shape.bytes) {
    // The flag comes first so that a plain log makes no Chance draw here; the other way round,
    // plain logs would change for the same seed.
    if (shape.edgeCases && r.Chance(30)) {
      w.EdgeLine();
    } else {
      w.Session();
    }
  }
  return out;
}

}  // namespace verla::testing
