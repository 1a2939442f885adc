// The board file reader on arbitrary text. It must never crash, and:
// - a file it takes holds only texts a bulletin can carry: code page 437
//   bytes that are no control codes, a credit line of at most 73 characters,
//   door names of at most 25;
// - a file it refuses names a line of the file and says, in printable ASCII,
//   what is wrong, and keeps none of its texts;
// - what it takes, written back out as UTF-8, reads back the same.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "common/cp437.h"
#include "records/board_file.h"

namespace {

using verla::BoardFile;
using verla::BoardFileRead;

void Require(bool condition) {
  if (!condition) std::abort();
}

void RequireBulletinText(const std::string& text, std::size_t most) {
  Require(text.size() <= most);
  for (const char ch : text) {
    const auto byte = static_cast<std::uint8_t>(ch);
    Require(byte >= 0x20 && byte != 0x7F);
  }
}

std::string Utf8(const std::string& cp437) {
  std::string out;
  for (const char ch : cp437) verla::AppendUtf8(out, verla::Cp437ToUnicode(static_cast<std::uint8_t>(ch)));
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const BoardFileRead read = verla::ParseBoardFile(text);
  Require(read.error == 0 && read.board.present);
  if (!read.Usable()) {
    Require(read.line >= 1 && !read.problem.empty());
    for (const char ch : verla::BoardFileProblemLine(read)) Require(ch >= 0x20 && ch < 0x7F);
    Require(read.board.ShippedCredit());
    for (int n = 1; n <= verla::kMaxDoors; ++n) Require(read.board.DoorName(n).empty());
    return 0;
  }
  std::string again;
  if (read.board.credit) {
    RequireBulletinText(*read.board.credit, verla::kCreditTextWidth);
    again += "Credit = " + Utf8(*read.board.credit) + "\n";
  }
  for (int n = 1; n <= verla::kMaxDoors; ++n) {
    RequireBulletinText(read.board.DoorName(n), verla::kDoorNameCapacity);
    if (!read.board.DoorName(n).empty())
      again += "Door " + std::to_string(n) + " = " + Utf8(read.board.DoorName(n)) + "\n";
  }
  const BoardFileRead back = verla::ParseBoardFile(again);
  Require(back.Usable());
  Require(back.board.credit == read.board.credit);
  Require(back.board.doorNames == read.board.doorNames);
  return 0;
}
