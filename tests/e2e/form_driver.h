#pragma once
// Helpers for whole runs in the tmux harness: answering the setup form as a
// sysop does, the VERLA.SYS bytes a run should leave, reading bulletins, and
// the board directories the runs work in.
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "common/clock.h"
#include "e2e/tmux_harness.h"

namespace verla::e2e::acceptance {

// The text typed into each field before Enter; empty: Enter alone, so the
// field keeps its shipped default.
struct FormAnswers {
  std::string firstName, lastName, rip, doors, logPath, colourPath, ripPath, day, drive, deleteLog;
};

inline constexpr int kFieldColumn = 32;
inline constexpr int kFirstFieldRow = 5;  // question n stands on row 4 + n

// Whether question 7 (RIP path) and question 9 (backup drive) are asked:
// they depend on the first character of the field as left by the answer.
inline bool RipWanted(const FormAnswers& a) {
  const char c = a.rip.empty() ? 'N' : a.rip[0];
  return c == 'y' || c == 'Y';
}
inline bool DriveAsked(const FormAnswers& a) {
  const char c = a.day.empty() ? '7' : a.day[0];
  return c >= '0' && c <= '6';
}

// Answers questions first to last (those of them the form asks), each once
// the cursor has come to its field. Stops with a failure that shows the pane
// when a field never comes.
inline ::testing::AssertionResult AnswerQuestions(TmuxSession& s, const FormAnswers& a, int first, int last) {
  const std::string* texts[] = {&a.firstName,  &a.lastName, &a.rip, &a.doors, &a.logPath,
                                &a.colourPath, &a.ripPath,  &a.day, &a.drive, &a.deleteLog};
  for (int q = first; q <= last; ++q) {
    if (q == 7 && !RipWanted(a)) continue;
    if (q == 9 && !DriveAsked(a)) continue;
    const int row = kFirstFieldRow + q - 1;
    if (!s.WaitForCursorAt(kFieldColumn, row))
      return ::testing::AssertionFailure()
             << "question " << q << " never came (cursor at " << s.Cursor().first << "," << s.Cursor().second << ")\n"
             << s.Dump();
    if (!texts[q - 1]->empty()) s.Type(*texts[q - 1]);
    s.Press("Enter");
  }
  return ::testing::AssertionSuccess();
}
inline ::testing::AssertionResult AnswerForm(TmuxSession& s, const FormAnswers& a) {
  return AnswerQuestions(s, a, 1, 10);
}

// A text field of VERLA.SYS as the form stores it: its whole width, the
// text followed by NULs.
inline void PutFormField(std::string& record, std::size_t offset, std::string_view text, std::size_t width) {
  record[offset] = static_cast<char>(width);
  for (std::size_t i = 0; i < width; ++i) record[offset + 1 + i] = i < text.size() ? text[i] : '\0';
}

// VERLA.SYS after a run with every answer at its default.
inline std::string DefaultConfigBytes() {
  std::string r(2706, '\0');
  PutFormField(r, 0, "First Name", 15);
  PutFormField(r, 16, "Last Name", 15);
  r[35] = 1;  // NoRipBulletin
  r[36] = 7;  // BackupDay: never
  r[37] = 1;  // KeepLog
  PutFormField(r, 39, "C:\\WC30\\ACTIVITY.001", 30);
  PutFormField(r, 101, "C:\\WC30\\BULL1.BBS", 30);
  return r;
}

// The file's lines, without their CR LF; a last line without one is kept.
inline std::vector<std::string> SplitLines(const std::string& bytes) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t at; (at = bytes.find("\r\n", start)) != std::string::npos; start = at + 2)
    lines.push_back(bytes.substr(start, at - start));
  if (start < bytes.size()) lines.push_back(bytes.substr(start));
  return lines;
}

inline const std::vector<std::string>& RipPreambleLines() {
  static const std::vector<std::string> lines = {
      "!|*|1K|S0107|B0K0GH87C|S010F|p040K7C0A7K0A080K0G|p040K0G0A08HI08H80G|S0108",
      "!|p04HI08H80GH87CHI7K|p04HI7KH87C0K7C0A7K|S0100|B0U0OGY74|c08|LH80GGY0O",
      "!|L0K0G0U0O|L0K7C0U74|LH87CGY74|LH87CHI7K|LH87CHI7K|c0F|LH87CHI7K",
      "!|1B00000200LC030F000F080700000F07000000|Y00000100|1U0B7RHJ8N0000<><>|c01|W0",
      "!|Y02000500",
      "!|w05042D0U11|#|#|#",
  };
  return lines;
}
inline std::string RipPreambleBytes() {
  std::string s;
  for (const std::string& line : RipPreambleLines()) s += line + "\r\n";
  return s;
}

inline constexpr std::string_view kPageHead = " @CLS@ @NOSTOP@";
inline constexpr std::string_view kPageFoot = " @PAUSE@ ";

// A whole colour bulletin: four pages, each opened by the page head and
// closed by the page foot, every line ended by CR LF, nothing after the last.
inline ::testing::AssertionResult IsWholeBulletin(const std::string& bytes) {
  if (bytes.size() < 2 || bytes.compare(bytes.size() - 2, 2, "\r\n") != 0)
    return ::testing::AssertionFailure() << "does not end with CR LF (" << bytes.size() << " bytes)";
  const std::vector<std::string> lines = SplitLines(bytes);
  int heads = 0, feet = 0;
  for (const std::string& line : lines) {
    if (line == kPageHead) ++heads;
    if (line == kPageFoot) ++feet;
  }
  if (heads != 4 || feet != 4)
    return ::testing::AssertionFailure() << heads << " page heads and " << feet << " page feet";
  if (lines.front() != kPageHead || lines.back() != kPageFoot)
    return ::testing::AssertionFailure() << "first line \"" << lines.front() << "\", last \"" << lines.back() << "\"";
  return ::testing::AssertionSuccess();
}

// The lines of page n (1..4) of a bulletin, from its head to its foot.
inline std::vector<std::string> Page(const std::string& bytes, int n) {
  std::vector<std::string> page;
  int at = 0;
  for (const std::string& line : SplitLines(bytes)) {
    if (line == kPageHead) ++at;
    if (at == n) page.push_back(line);
    if (at == n && line == kPageFoot) break;
  }
  return page;
}

// A board directory as the defaults expect it: drive C: is the board itself,
// the log at C:\WC30\ACTIVITY.001 (none when log is null).
inline void MakeBoard(const TmuxSession& s, const char* log) {
  std::filesystem::create_directory_symlink(".", s.Board() / "C:");
  std::filesystem::create_directories(s.Board() / "WC30");
  if (log != nullptr) s.WriteFile("WC30/ACTIVITY.001", log);
}

// The pane after the final clear screen: blank everywhere, nothing left on
// a coloured background.
inline ::testing::AssertionResult IsClearedScreen(const PaneCapture& pane) {
  for (int r = 1; r <= kPaneRows; ++r)
    for (int c = 1; c <= kPaneColumns; ++c) {
      const PaneCell& cell = pane.At(c, r);
      const bool blackBackground = cell.bg == kDefault || cell.bg == 0 || cell.bg == 16 || cell.bg == Rgb(0, 0, 0);
      if (cell.glyph != " " || !blackBackground)
        return ::testing::AssertionFailure()
               << "cell (" << c << "," << r << ") holds \"" << cell.glyph << "\" on background " << cell.bg << "\n"
               << pane.Dump();
    }
  return ::testing::AssertionSuccess();
}

// The date every run these tests start takes for today (fixed_today.cpp):
// a Sunday.
inline constexpr CalendarDate kTestToday{1994, 3, 6, 0};

// Today's day of the week as the program reads it, 0 = Sunday.
inline int TodayWeekday() { return kTestToday.dayOfWeek; }

// The name of today's backup ("361994.log").
inline std::string TodaysBackupName() {
  return std::to_string(kTestToday.month) + std::to_string(kTestToday.day) + std::to_string(kTestToday.year) + ".log";
}

// Every host file under the board, relative names, for "nothing else was
// written" checks. The board's lock file, which every run opens (and the
// first one makes), is not among them.
inline std::vector<std::string> BoardFiles(const TmuxSession& s) {
  std::vector<std::string> names;
  for (const auto& e :
       std::filesystem::recursive_directory_iterator(s.Board(), std::filesystem::directory_options::none))
    if (!e.is_symlink() && e.is_regular_file() && e.path() != s.Board() / ".verla.lock")
      names.push_back(std::filesystem::relative(e.path(), s.Board()).string());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace verla::e2e::acceptance
