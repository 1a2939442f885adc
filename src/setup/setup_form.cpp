/*
 * Draws the setup screen, asks its questions in order and turns the typed texts into the
 * configuration record. The table kForm gives each question its row, prompt, width, default and
 * help topic, and QuestionNumber indexes it. An answer can rule out a later question, whose field
 * then shows a note instead. DrawSetupScreen has to come before RunSetupForm, which writes only
 * prompts and fields onto the screen it finds.
 */
#include "setup/setup_form.h"

#include <string>

#include "common/notice.h"
#include "console/colours.h"
#include "console/console.h"
#include "records/config_record.h"
#include "setup/field_editor.h"
#include "setup/form_answers.h"

namespace verla {

namespace {

constexpr std::uint8_t kShadedBlock = 177;
// Prompts fill columns 4 to 29, which leaves two blank cells before the field. The widest field,
// 30 cells, ends at column 61.
constexpr int kFieldColumn = 32;

struct Question {
  int row;
  const char* prompt;  // at column 4, 26 characters
  std::uint8_t width;
  const char* shippedDefault;
  std::uint8_t helpTopic;
};

// The order must match the rows of kForm; kQuestions, being last, is their count.
enum QuestionNumber { kFirst, kLast, kRip, kDoors, kLogPath, kColorPath, kRipPath, kDay, kDrive, kDelete, kQuestions };

constexpr Question kForm[kQuestions] = {
    {5, "Your First Name          :", 15, "First Name", 1},
    {6, "Your Last Name           :", 15, "Last Name", 2},
    {7, "Use RIP version [y/N]    :", 1, "N", 3},
    {8, "Number of Door (1 to 99) :", 2, "0", 4},
    {9, "Path to ACTIVITY.001     :", 30, "C:\\WC30\\ACTIVITY.001", 5},
    {10, "Name of Color Bulletin   :", 30, "C:\\WC30\\BULL1.BBS", 6},
    {11, "Name of RIP Bulletin     :", 30, "C:\\WC30\\BULL1.RIP", 7},
    {12, "Day to BACKUP log        :", 1, "7", 8},
    {13, "Drive to BACKUP log to   :", 2, "A:", 9},
    {14, "Delete The log   (y/N)   :", 1, "N", 10},
};

void WriteCharAt(int column, int row, std::uint8_t ch) {
  console::GotoXY(column, row);
  console::WriteChar(ch);
}

// Edits one question's working text in its field and gives the answer.
std::string_view Ask(QuestionNumber q, WorkingText& working) {
  const Question& question = kForm[q];
  EditField(working, question.width, static_cast<std::uint8_t>(question.row), kFieldColumn, question.helpTopic);
  // The view looks into `working`, so it holds only until that text is edited again or goes away.
  // It is always the full field width, padding included.
  return working.View();
}

void WriteNote(int row, std::string_view note) {
  console::GotoXY(kFieldColumn, row);
  console::Write(note);
}

}  // namespace

void DrawSetupScreen() {
  console::ClrScr();  // in the colours in force, so columns 1 and 80 keep them
  console::TextBackground(console::kLightGrey);
  console::TextColor(console::kWhite);
  for (int column = 2; column <= 79; ++column) {
    WriteCharAt(column, 1, kShadedBlock);
    WriteCharAt(column, 25, kShadedBlock);
  }
  for (int row = 1; row <= 25; ++row) {
    WriteCharAt(2, row, kShadedBlock);
    WriteCharAt(79, row, kShadedBlock);
  }
  // 76 blanks cover columns 3 to 78, just between the side bars at 2 and 79.
  const std::string blanks(76, ' ');
  for (int row = 2; row <= 24; ++row) {
    console::GotoXY(3, row);
    console::Write(blanks);
  }
  console::GotoXY(4, 3);
  console::Write(std::string("Verla v3.00  ") + kMakersNotice);
  console::WriteLn();
  console::GotoXY(4, 4);
  console::Write(kTitleRule);
  console::WriteLn();
  console::GotoXY(3, 24);
  console::Write("[ F1 Help ] [ F2 About ]");
}

void AskSetupQuestions(ConfigRecord& config) {
  for (const Question& q : kForm) {
    console::GotoXY(4, q.row);
    console::WriteLn(q.prompt);
  }

  WorkingText working[kQuestions];
  // The fields start from the shipped defaults, not from what the record holds, so earlier answers
  // are not offered again.
  for (int q = 0; q < kQuestions; ++q) working[q].Assign(kForm[q].shippedDefault);

  config.FirstName.Assign(Ask(kFirst, working[kFirst]));
  config.LastName.Assign(Ask(kLast, working[kLast]));
  const bool wantsRip = AnswersYes(Ask(kRip, working[kRip]));
  // The record stores the opposite of the answer: "Y" gives 0, anything else 1.
  config.NoRipBulletin = wantsRip ? 0 : 1;
  config.DoorCount = DecodeDoorCount(Ask(kDoors, working[kDoors]));
  config.ActivityLogPath.Assign(Ask(kLogPath, working[kLogPath]));
  config.ColorBulletinPath.Assign(Ask(kColorPath, working[kColorPath]));
  // Without RIP the path in the record is left untouched.
  if (wantsRip) {
    config.RipBulletinPath.Assign(Ask(kRipPath, working[kRipPath]));
  } else {
    WriteNote(kForm[kRipPath].row, "Not using RIP");
  }
  config.BackupDay = DecodeBackupDay(Ask(kDay, working[kDay]));
  // The drive matters only if some day was chosen: "B:" then gives 2, while a day of "7" skips the
  // question and stores 0.
  if (config.BackupDay != kNeverBackUp) {
    config.BackupDrive = DecodeBackupDrive(Ask(kDrive, working[kDrive]));
  } else {
    WriteNote(kForm[kDrive].row, "Not Copying file to different drive.");
    config.BackupDrive = 0;
  }
  // Inverted as well: only an answer beginning with y or Y gives 0, so an unclear one keeps the
  // log.
  config.KeepLog = AnswersYes(Ask(kDelete, working[kDelete])) ? 0 : 1;
}

void RunSetupForm() {
  AskSetupQuestions(gConfig);
  // SaveConfig is given no record, so the answers must already be in gConfig.
  SaveConfig();
}

}  // namespace verla
