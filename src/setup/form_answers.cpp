/*
 * Turns the raw text of a form answer into a small value, with a fallback in place of an error for
 * every answer, empty ones included.
 */
#include "setup/form_answers.h"

#include "common/text_to_integer.h"
#include "records/config_record.h"

namespace verla {

namespace {
char First(std::string_view answer) { return answer.empty() ? '\0' : answer.front(); }
}  // namespace

bool AnswersYes(std::string_view answer) { return First(answer) == 'y' || First(answer) == 'Y'; }

std::uint8_t DecodeDoorCount(std::string_view answer) {
  // The length 2 keeps code 0 in the search set, since a plain literal would end at it. "12"
  // followed by zero cells gives end 2; with neither found, npos keeps the whole answer.
  const std::size_t end = answer.find_first_of(std::string_view(" \0", 2));
  const std::int32_t value = TextToInteger(answer.substr(0, end));
  if (value < 0) return 0;
  if (value > kMaxDoors) return kMaxDoors;
  return static_cast<std::uint8_t>(value);
}

std::uint8_t DecodeBackupDay(std::string_view answer) {
  const char c = First(answer);
  if (c >= '0' && c <= '7') return static_cast<std::uint8_t>(c - '0');
  return kNeverBackUp;
}

std::uint8_t DecodeBackupDrive(std::string_view answer) {
  switch (First(answer)) {
    case 'A':
    case 'a':
      return 1;
    case 'B':
    case 'b':
      return 2;
    default:
      return 0;
  }
}

}  // namespace verla
