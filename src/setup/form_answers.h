#pragma once
// How the setup form reads its answers. Only the first character of a
// one-letter or drive answer counts; nothing is refused, and an answer not
// recognised falls back to the cautious value.
#include <cstdint>
#include <string_view>

namespace verla {

// "y" or "Y" first.
bool AnswersYes(std::string_view answer);
// The number before the first space or code 0, through TextToInteger; a
// negative number is taken as 0 doors, and no count exceeds the 99 doors
// the record holds.
std::uint8_t DecodeDoorCount(std::string_view answer);
// "0".."7" give 0 (Sunday) to 7 (never); anything else 7.
std::uint8_t DecodeBackupDay(std::string_view answer);
// "A"/"a" 1, "B"/"b" 2, anything else 0 (the current drive).
std::uint8_t DecodeBackupDrive(std::string_view answer);

}  // namespace verla
