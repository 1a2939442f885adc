#pragma once
// The board file, VERLA.CFG beside VERLA.SYS: the board's own texts that the
// setup form does not ask for, written by the sysop in a text editor.
//
//   ; comment lines start with ; or #, blank lines are ignored
//   Credit = Tern Harbour BBS  (555) 555-0147  14400,N,8,1
//   Door 1 = Trade Wars 2002
//   Node 2 = C:\WC30\ACTIVITY.002
//
// One "Key = value" a line, keys in any letter case, spaces around "=" (and
// at both ends of the line) ignored. Credit is the text after "From : " on
// pages 2 to 4 of the bulletin; Door N (N 1 to 99) names door N on page 4;
// Node N (N 2 to 250) names the activity log of the board's node N, a DOS or
// host path as the form takes the log's (node 1's log is the form's).
// The text is UTF-8 (or plain ASCII) and is kept in code page 437, the
// bulletin's character set. A mistake is never cut or guessed around: the
// whole file is refused, with its line number and what is wrong.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/config_record.h"

namespace verla {

// The board file's name, in the current directory (found in any letter case).
inline constexpr const char kBoardFileName[] = "VERLA.CFG";

// The credit text a board without a board file (or without a Credit line in
// it) gets: a made-up board, in the form a board's own takes.
inline constexpr std::string_view kShippedCreditText = "Tern Harbour BBS  (555) 555-0147  14400,N,8,1";

// The longest credit text: the rest of an 80-column row after "From : ".
inline constexpr std::size_t kCreditTextWidth = 73;
// The longest door name: what DoorNames holds.
inline constexpr std::size_t kDoorNameCapacity = CountedString<25>::kCapacity;

// The highest node number of a board.
inline constexpr int kMostNodes = 250;

// The activity log of one node other than the first.
struct NodeLogPath {
  int node = 0;      // 2 to kMostNodes
  std::string path;  // as written, in code page 437
};

// What a board file says, its texts in code page 437.
struct BoardFile {
  bool present = false;                            // the board has a board file
  std::optional<std::string> credit;               // set by a Credit line
  std::array<std::string, kMaxDoors> doorNames{};  // door n at [n - 1]; empty when not named
  std::vector<NodeLogPath> nodeLogs;               // by node number; empty: one node

  // The text after "From : " on pages 2 to 4.
  std::string_view CreditText() const { return credit ? std::string_view(*credit) : kShippedCreditText; }
  // Whether that text is the shipped example rather than the board's own.
  bool ShippedCredit() const { return !credit.has_value(); }
  const std::string& DoorName(int n) const { return doorNames[static_cast<std::size_t>(n - 1)]; }
};

// A board file read, or why it could not be used.
struct BoardFileRead {
  BoardFile board;
  int error = 0;        // a file operation failed with this DOS error number
  int line = 0;         // the line of a mistake in the file (from 1)
  std::string problem;  // what is wrong on that line; empty when sound
  std::string refusal;  // why the whole file is not read (too large, no regular file)

  bool Usable() const { return error == 0 && problem.empty() && refusal.empty(); }
};

// The text of a board file (as read from the disk) taken apart.
BoardFileRead ParseBoardFile(std::string_view text);

// The most of a board file that is read: a few lines of text need far less,
// and a board file that names a huge file or a device must not fill memory.
inline constexpr std::int64_t kMostBoardFileBytes = 64 * 1024;

// Reads the board file through the file layer. A board without one is no
// mistake: present is false and the texts are the shipped ones. Only a
// regular file of at most kMostBoardFileBytes is read; anything else (a
// FIFO, a device, a larger file) is refused without waiting or reading it.
BoardFileRead ReadBoardFile(std::string_view dosName = kBoardFileName);

// The one line for standard error that says why a board file cannot be used:
// "verla: VERLA.CFG (/srv/bbs/VERLA.CFG) line 4: ..." or, for a failed read,
// what failed. No byte from the file is written as a control code.
std::string BoardFileProblemLine(const BoardFileRead& read, std::string_view dosName = kBoardFileName);

// Puts the board file's door names into the record (every door: a door the
// file does not name gets an empty name). A board without a board file
// leaves the record's names as they are.
void ApplyDoorNames(const BoardFile& board, ConfigRecord& config);

}  // namespace verla
