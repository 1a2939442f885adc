#include "records/board_file.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "common/cp437.h"
#include "common/printable.h"
#include "file/dos_error.h"
#include "file/dos_path.h"
#include "file/file_ops.h"

namespace verla {

namespace {

constexpr std::string_view kBlanks = " \t";
constexpr char kCtrlZ = '\x1A';
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

std::string_view Trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

bool SameLetters(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

std::string Quoted(std::string_view text) { return "\"" + Printable(text) + "\""; }

std::string CodePoint(char32_t ch) {
  char text[16];
  std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(ch));
  return text;
}

// The next character of UTF-8 text at pos, or nothing for a byte that does
// not begin a well-formed sequence (overlong forms and surrogates included).
std::optional<char32_t> NextUtf8(std::string_view text, std::size_t& pos) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  const std::uint8_t lead = byte(pos);
  if (lead < 0x80) {
    ++pos;
    return lead;
  }
  std::size_t extra = 0;
  char32_t ch = 0;
  char32_t least = 0;
  if ((lead & 0xE0) == 0xC0) {
    extra = 1, ch = lead & 0x1Fu, least = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2, ch = lead & 0x0Fu, least = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3, ch = lead & 0x07u, least = 0x10000;
  } else {
    return std::nullopt;
  }
  if (pos + extra >= text.size()) return std::nullopt;
  for (std::size_t i = 1; i <= extra; ++i) {
    if ((byte(pos + i) & 0xC0) != 0x80) return std::nullopt;
    ch = (ch << 6) | (byte(pos + i) & 0x3Fu);
  }
  if (ch < least || ch > 0x10FFFF || (ch >= 0xD800 && ch <= 0xDFFF)) return std::nullopt;
  pos += extra + 1;
  return ch;
}

// A value's text in code page 437, or what keeps it from being stored. Only
// characters that stand for themselves in a bulletin are taken: a control
// code (and a symbol whose CP437 byte is one, such as the arrow at 0x1B)
// would reach the callers' terminals as a command.
bool ToCp437(std::string_view utf8, std::string& out, std::string& problem) {
  out.clear();
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    const std::size_t at = pos;
    const std::optional<char32_t> ch = NextUtf8(utf8, pos);
    if (!ch) {
      problem =
          "the text is not UTF-8 (byte " + Printable(utf8.substr(at, 1)) + " at column " + std::to_string(at + 1) + ")";
      return false;
    }
    const int byte = UnicodeToCp437(*ch);
    if (byte < 0) {
      problem = "the character " + CodePoint(*ch) + " has no code page 437 form";
      return false;
    }
    if (byte < 0x20 || byte == 0x7F) {
      problem = "the character " + CodePoint(*ch) + " would be a control code in the bulletin";
      return false;
    }
    out.push_back(static_cast<char>(byte));
  }
  return true;
}

// "Door 12" (any case, blanks or none between): the door number, or 0 for a
// key of another kind; -1 for a door key whose number is outside 1 to 99.
int DoorNumber(std::string_view key) {
  if (key.size() < 5 || !SameLetters(key.substr(0, 4), "door")) return 0;
  const std::string_view digits = Trimmed(key.substr(4));
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) return 0;
  const std::size_t significant = digits.find_first_not_of('0');
  if (significant == std::string_view::npos || digits.size() - significant > 2) return -1;
  int n = 0;
  for (const char d : digits.substr(significant)) n = n * 10 + (d - '0');
  return n >= 1 && n <= kMaxDoors ? n : -1;
}

// "Node 12" as DoorNumber reads a door key: the node number, 0 for a key of
// another kind, -1 for a node key whose number is outside 2 to kMostNodes.
int NodeNumber(std::string_view key) {
  if (key.size() < 5 || !SameLetters(key.substr(0, 4), "node")) return 0;
  const std::string_view digits = Trimmed(key.substr(4));
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) return 0;
  const std::size_t significant = digits.find_first_not_of('0');
  if (significant == std::string_view::npos || digits.size() - significant > 3) return -1;
  int n = 0;
  for (const char d : digits.substr(significant)) n = n * 10 + (d - '0');
  return n >= 2 && n <= kMostNodes ? n : -1;
}

// The longest node path: longer than any DOS path, short of any host limit.
constexpr std::size_t kNodePathLength = 255;

struct Parser {
  BoardFileRead result;
  int creditLine = 0;
  std::array<int, kMaxDoors> doorLine{};
  std::array<int, kMostNodes + 1> nodeLine{};

  bool TakeNode(int number, int node, std::string_view value) {
    const std::string name = "Node " + std::to_string(node);
    int& first = nodeLine[static_cast<std::size_t>(node)];
    if (first != 0) return Fail(number, name + " is given again (first on line " + std::to_string(first) + ")");
    std::string text, problem;
    if (!ToCp437(value, text, problem)) return Fail(number, name + ": " + problem);
    if (text.empty()) return Fail(number, name + " has no path: it names the node's activity log");
    if (text.size() > kNodePathLength)
      return Fail(number, name + " is " + std::to_string(text.size()) + " characters long; at most " +
                              std::to_string(kNodePathLength));
    // Two nodes of one log would count its calls twice.
    for (const NodeLogPath& other : result.board.nodeLogs)
      if (SameLetters(other.path, text))
        return Fail(number, name + " names the log of Node " + std::to_string(other.node) + " (line " +
                                std::to_string(nodeLine[static_cast<std::size_t>(other.node)]) + ")");
    first = number;
    result.board.nodeLogs.push_back({node, std::move(text)});
    return true;
  }

  bool Fail(int line, std::string problem) {
    result.line = line;
    result.problem = std::move(problem);
    return false;
  }

  bool Take(int number, std::string_view line) {
    line = Trimmed(line);
    if (line.empty() || line.front() == ';' || line.front() == '#') return true;
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) return Fail(number, "not a \"Key = value\" line (a comment starts with ; or #)");
    const std::string_view key = Trimmed(line.substr(0, eq));
    const std::string_view value = Trimmed(line.substr(eq + 1));
    if (key.empty()) return Fail(number, "no key before the \"=\"");

    std::string text, problem;
    if (SameLetters(key, "credit")) {
      if (creditLine != 0)
        return Fail(number, "Credit is given again (first on line " + std::to_string(creditLine) + ")");
      if (!ToCp437(value, text, problem)) return Fail(number, "Credit: " + problem);
      if (text.size() > kCreditTextWidth)
        return Fail(number, "Credit is " + std::to_string(text.size()) + " characters long; at most " +
                                std::to_string(kCreditTextWidth) + " fit after \"From : \"");
      creditLine = number;
      result.board.credit = std::move(text);
      return true;
    }
    if (const int node = NodeNumber(key); node != 0) {
      if (node < 0)
        return Fail(number, "no node " + Printable(Trimmed(key.substr(4))) +
                                ": nodes are numbered 2 to 250 (node 1's log is the one the form asks for)");
      return TakeNode(number, node, value);
    }
    const int door = DoorNumber(key);
    if (door < 0) return Fail(number, "no door " + Printable(Trimmed(key.substr(4))) + ": doors are numbered 1 to 99");
    if (door == 0)
      return Fail(number,
                  "unknown key " + Quoted(key) + " (the keys are Credit, Door 1 to Door 99 and Node 2 to Node 250)");
    const std::string name = "Door " + std::to_string(door);
    int& first = doorLine[static_cast<std::size_t>(door - 1)];
    if (first != 0) return Fail(number, name + " is given again (first on line " + std::to_string(first) + ")");
    if (!ToCp437(value, text, problem)) return Fail(number, name + ": " + problem);
    if (text.size() > kDoorNameCapacity)
      return Fail(number, name + " is " + std::to_string(text.size()) + " characters long; at most " +
                              std::to_string(kDoorNameCapacity) + " fit");
    first = number;
    result.board.doorNames[static_cast<std::size_t>(door - 1)] = std::move(text);
    return true;
  }
};

}  // namespace

BoardFileRead ParseBoardFile(std::string_view text) {
  Parser parser;
  parser.result.board.present = true;
  // An editor may begin the file with a byte order mark; a DOS one may end
  // it with Ctrl-Z.
  if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
  if (const std::size_t end = text.find(kCtrlZ); end != std::string_view::npos) text = text.substr(0, end);
  // Lines end at LF, CR LF or CR, whichever editor wrote them.
  int number = 0;
  while (!text.empty()) {
    const std::size_t end = text.find_first_of("\r\n");
    const std::string_view line = text.substr(0, end);
    ++number;
    if (!parser.Take(number, line)) {
      parser.result.board = BoardFile{};
      parser.result.board.present = true;
      return parser.result;
    }
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + (text.substr(end, 2) == "\r\n" ? 2 : 1));
  }
  std::vector<NodeLogPath>& nodes = parser.result.board.nodeLogs;
  std::sort(nodes.begin(), nodes.end(), [](const NodeLogPath& a, const NodeLogPath& b) { return a.node < b.node; });
  return parser.result;
}

BoardFileRead ReadBoardFile(std::string_view dosName) {
  BoardFileRead failed;
  failed.board.present = true;
  file::File f;
  if (const int e = file::OpenRead(f, dosName)) {
    if (e == file::kFileNotFound) return BoardFileRead{};
    failed.error = e;
    return failed;
  }
  // Opened without waiting (a FIFO's writer is not waited for): what is no
  // regular file is not read at all.
  if (f.IsStream()) {
    failed.refusal = "is not a regular file";
    return failed;  // the file is closed as f goes
  }
  const auto tooLarge = [&failed](std::int64_t bytes) {
    failed.refusal = "is too large: " + std::to_string(bytes) + " bytes, where at most " +
                     std::to_string(kMostBoardFileBytes) + " are read";
    return failed;
  };
  std::int64_t size = 0;
  if (const int e = file::FileSize(f, size)) {
    failed.error = e;
    return failed;
  }
  if (size > kMostBoardFileBytes) return tooLarge(size);
  // The file may grow while it is read: never more than the limit and one
  // byte to tell it.
  std::string text;
  std::vector<char> block(4096);
  for (;;) {
    std::size_t got = 0;
    if (const int e = file::ReadBlock(f, block.data(), block.size(), got)) {
      failed.error = e;
      return failed;
    }
    if (got == 0) break;
    text.append(block.data(), got);
    if (static_cast<std::int64_t>(text.size()) > kMostBoardFileBytes)
      return tooLarge(static_cast<std::int64_t>(text.size()));
  }
  if (const int e = file::Close(f)) {
    failed.error = e;
    return failed;
  }
  return ParseBoardFile(text);
}

std::string BoardFileProblemLine(const BoardFileRead& read, std::string_view dosName) {
  // The host path in full: the line may be read in a mail from cron, far
  // from the board directory.
  std::string host = file::HostFormOf(dosName);
  if (const std::string cwd = file::WorkingDirectory(); !host.starts_with('/') && cwd != ".")
    host = cwd + "/" + (host.starts_with("./") ? host.substr(2) : host);
  const std::string shown = Printable(dosName) + " (" + Printable(host) + ")";
  if (read.error != 0) return "verla: cannot read the board file " + shown + ": " + file::ErrorMeaning(read.error);
  if (!read.refusal.empty()) return "verla: the board file " + shown + " " + read.refusal;
  return "verla: " + shown + " line " + std::to_string(read.line) + ": " + read.problem;
}

void ApplyDoorNames(const BoardFile& board, ConfigRecord& config) {
  if (!board.present) return;
  for (int door = 1; door <= kMaxDoors; ++door) config.DoorName(door).Assign(board.DoorName(door));
}

}  // namespace verla
