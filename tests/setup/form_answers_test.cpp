/*
 * Holds the setup answer decoders to tables of answer texts and the numbers they must give. Each
 * test walks its table in one loop and prints the answer in quotes when a row fails, so the row
 * can be found. Blank and NUL-filled answers are in the tables because they too must decode to a
 * usable value.
 */
#include "setup/form_answers.h"

#include <gtest/gtest.h>

#include <string>

namespace verla {
namespace {

using namespace std::string_literals;

// "7 " is cut to "7" and gives 7, while " 7" is cut to nothing and gives 0. Without the s suffix a
// literal would end at its NUL and never test that cut.
TEST(DecodeDoorCount, CutsAtTheFirstSpaceOrNulThenConverts) {
  struct Case {
    std::string answer;
    int doors;
  } const cases[] = {
      {"7 ", 7},
      {" 7", 0},
      {"12", 12},
      {"x\0"s, 0},
      {"7x", 0},
      {"$A", 10},
      {"$a", 10},
      {"+5", 5},
      {"0\0"s, 0},
      {"7\0"s, 7},
      {"\0\0"s, 0},
      {"99", 99},
      {"  ", 0},
      {"$F", 15},
      // A negative count is taken as no doors.
      {"-1", 0},
      {"-9", 0},
      // Wider texts than the form's field still give at most 99 doors.
      {"100", 99},
      {"$FF", 99},
  };
  for (const Case& c : cases) EXPECT_EQ(DecodeDoorCount(c.answer), c.doors) << '"' << c.answer << '"';
}

TEST(AnswersYes, OnlyAFirstYCounts) {
  struct Case {
    std::string answer;
    bool yes;
  } const cases[] = {{"y", true},    {"Y", true}, {"n", false}, {"N", false},  {" ", false},
                     {"\0"s, false}, {"", false}, {"A", false}, {" y", false}, {"yes", true}};
  for (const Case& c : cases) EXPECT_EQ(AnswersYes(c.answer), c.yes) << '"' << c.answer << '"';
}

// 7 is the value for never, so 8, 9 and a blank share it.
TEST(DecodeBackupDay, DigitsZeroToSevenElseNever) {
  struct Case {
    std::string answer;
    int day;
  } const cases[] = {{"0", 0}, {"1", 1}, {"2", 2}, {"3", 3}, {"4", 4}, {"5", 5},   {"6", 6},
                     {"7", 7}, {"8", 7}, {"9", 7}, {"x", 7}, {" ", 7}, {"\0"s, 7}, {"", 7}};
  for (const Case& c : cases) EXPECT_EQ(DecodeBackupDay(c.answer), c.day) << '"' << c.answer << '"';
}

TEST(DecodeBackupDrive, AOrBElseTheCurrentDrive) {
  struct Case {
    std::string answer;
    int drive;
  } const cases[] = {{"a:", 1}, {"A:", 1}, {"b:", 2},    {"B:", 2}, {"C:", 0},
                     {"c", 0},  {" A", 0}, {"\0\0"s, 0}, {"Bx", 2}, {"", 0}};
  for (const Case& c : cases) EXPECT_EQ(DecodeBackupDrive(c.answer), c.drive) << '"' << c.answer << '"';
}

}  // namespace
}  // namespace verla
