// Ctrl-C on the real program in an 80 x 25 terminal, at the stages where it
// waits for a log or reads one without end: it ends the run at once with
// "^C" and exit code 255, and an empty log path on the terminal reads the
// lines typed there, shown as they are typed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "e2e/form_driver.h"
#include "e2e/tmux_harness.h"

namespace verla::e2e::acceptance {
namespace {

using std::chrono::milliseconds;

// Generous: the run ends within about a tenth of a second of the key.
constexpr milliseconds kEndsWithin{3000};

// A process that opens a FIFO for writing (waiting for its reader), writes
// `text`, then either closes it and ends or keeps it open, silent, until it
// is killed.
class FifoWriter {
 public:
  FifoWriter(const std::filesystem::path& fifo, std::string text, bool staysOpen) {
    pid_ = fork();
    if (pid_ == 0) {
      const int fd = open(fifo.c_str(), O_WRONLY);
      if (fd < 0) _exit(1);
      if (!text.empty() && write(fd, text.data(), text.size()) < 0) _exit(2);
      if (staysOpen) pause();
      _exit(0);
    }
  }
  ~FifoWriter() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  FifoWriter(const FifoWriter&) = delete;
  FifoWriter& operator=(const FifoWriter&) = delete;

 private:
  pid_t pid_ = -1;
};

std::filesystem::path MakeFifo(const TmuxSession& s, const std::string& relative) {
  const std::filesystem::path p = s.Board() / relative;
  if (mkfifo(p.c_str(), 0600) != 0) ADD_FAILURE() << "mkfifo " << p;
  return p;
}

struct Stage {
  const char* name;
  // Prepares the board (after MakeBoard without a log); may start a writer.
  std::function<std::optional<FifoWriter>(const TmuxSession&)> prepare;
  FormAnswers answers;
  StartOptions options;
  const char* shownBeforeTheKey;       // text the screen shows once the stage is under way
  int row;                             // the row that then ends in "^C"
  const char* rowText;                 // what that row holds before the "^C"
  std::vector<std::string> filesLeft;  // the board's regular files afterwards
};

FormAnswers BackupToday() {
  FormAnswers a;
  a.day = std::to_string(TodayWeekday());
  a.drive = "0";
  return a;
}

FormAnswers EmptyLogPath() {
  FormAnswers a;
  a.logPath = std::string(20, ' ');  // over the default path: no log path
  return a;
}

FormAnswers TerminalByName() {
  FormAnswers a;
  a.logPath = "/dev/tty" + std::string(12, ' ');
  return a;
}

// Ctrl-C while the log is being opened, read or copied, whatever the log
// is, ends the run as it does in the form.
TEST(CtrlC, EndsTheRunWhileTheLogIsOpenedReadOrCopied) {
  VERLA_REQUIRE_TMUX();
  const Stage stages[] = {
      {"a log whose one line never ends",
       [](const TmuxSession& s) {
         std::filesystem::create_symlink("/dev/zero", s.Board() / "WC30/ACTIVITY.001");
         return std::optional<FifoWriter>();
       },
       {},
       {},
       "Ostra v3.00",
       3,
       "",
       {"VERLA.SYS"}},
      {"a FIFO nobody writes to",
       [](const TmuxSession& s) {
         MakeFifo(s, "WC30/ACTIVITY.001");
         return std::optional<FifoWriter>();
       },
       {},
       {},
       "Ostra v3.00",
       3,
       "",
       {"VERLA.SYS"}},
      {"a FIFO whose writer says nothing",
       [](const TmuxSession& s) {
         return std::optional<FifoWriter>(std::in_place, MakeFifo(s, "WC30/ACTIVITY.001"), "", true);
       },
       {},
       {},
       "Ostra v3.00",
       3,
       "",
       {"VERLA.SYS"}},
      {"standard input a FIFO that never ends, with no log path",
       [](const TmuxSession& s) {
         MakeFifo(s, "input");
         return std::optional<FifoWriter>();
       },
       EmptyLogPath(),
       {.redirections = "0<>input"},
       "Ostra v3.00",
       3,
       "",
       {"VERLA.SYS"}},
      {"standard input the terminal, with no log path",
       [](const TmuxSession&) { return std::optional<FifoWriter>(); },
       EmptyLogPath(),
       {},
       "Ostra v3.00",
       3,
       "",
       {"VERLA.SYS"}},
      {"the terminal named as the log",
       [](const TmuxSession&) { return std::optional<FifoWriter>(); },
       TerminalByName(),
       {},
       "Ostra v3.00",
       3,
       "",
       {"VERLA.SYS"}},
      // The scan reads the FIFO's one line; the backup opens it again and
      // waits for a writer that never comes.
      {"the backup copy of a FIFO",
       [](const TmuxSession& s) {
         return std::optional<FifoWriter>(std::in_place, MakeFifo(s, "WC30/ACTIVITY.001"),
                                          "14:58 Signed off NORMALLY.\r\n", false);
       },
       BackupToday(),
       {},
       "Copying 0 bytes...",
       5,
       "Copying 0 bytes...",
       {"VERLA.SYS", "WC30/BULL1.BBS"}},
      // The bulletin's open waits for a reader that never comes.
      {"a bulletin that is a FIFO nobody reads",
       [](const TmuxSession& s) {
         s.WriteFile("WC30/ACTIVITY.001", "14:58 Signed off NORMALLY.\r\n");
         MakeFifo(s, "WC30/BULL1.BBS");
         return std::optional<FifoWriter>();
       },
       {},
       {},
       "Ostra v3.00",
       3,
       "",
       {"VERLA.SYS", "WC30/ACTIVITY.001"}},
  };
  // Each stage on its own: one that fails does not hide the others.
  const auto endsOnCtrlC = [](const Stage& stage) {
    TmuxSession s;
    MakeBoard(s, nullptr);
    const std::optional<FifoWriter> writer = stage.prepare(s);
    s.Start(stage.options);
    ASSERT_TRUE(AnswerForm(s, stage.answers));
    ASSERT_TRUE(s.WaitForText(stage.shownBeforeTheKey)) << s.Dump();
    s.Press("C-c");
    const std::optional<int> code = s.WaitForExit(kEndsWithin);
    ASSERT_TRUE(code.has_value()) << "Ctrl-C did not end the run\n" << s.Dump();
    EXPECT_EQ(*code, 255);
    const PaneCapture pane = s.Capture();
    const std::string ended = std::string(stage.rowText) + "^C";
    EXPECT_EQ(pane.Text(1, stage.row, static_cast<int>(ended.size()) + 1), ended + " ") << pane.Dump();
    EXPECT_EQ(pane.Text(4, 1, 11), "Ostra v3.00") << "no final clear screen\n" << pane.Dump();
    EXPECT_EQ(BoardFiles(s), stage.filesLeft) << "no backup, no temporary file";
    EXPECT_TRUE(s.TerminalRestored());
  };
  for (const Stage& stage : stages) {
    SCOPED_TRACE(stage.name);
    endsOnCtrlC(stage);
  }
}

// With no log path and the terminal as standard input, or the terminal
// named as the log, the log is what the sysop types: each key shows at the
// cursor below the heading, Backspace takes one back, Enter ends a line and
// Ctrl-Z ends the log; the run then goes on with what was typed.
TEST(CtrlC, TheTerminalAsTheLogReadsTheLinesTypedThere) {
  VERLA_REQUIRE_TMUX();
  const struct {
    const char* what;
    FormAnswers answers;
  } cases[] = {
      {"no log path, standard input the terminal", EmptyLogPath()},
      {"the terminal by its name", TerminalByName()},
  };
  const auto typedLog = [](const FormAnswers& answers) {
    TmuxSession s;
    MakeBoard(s, nullptr);
    s.Start();
    ASSERT_TRUE(AnswerForm(s, answers));
    ASSERT_TRUE(s.WaitForTextAt(4, 1, "Ostra v3.00")) << s.Dump();
    ASSERT_TRUE(s.WaitForCursorAt(1, 3)) << s.Dump();

    const std::string logOn = "Sun 03/06/94 14:22 [2] - Ada Quill logged on at 14400 bps";
    s.Type(logOn);
    ASSERT_TRUE(s.WaitForTextAt(1, 3, logOn)) << "shown as it is typed\n" << s.Dump();
    s.Press("Enter");
    // Typed "Xmodem/CRX", X taken back, C typed: an Xmodem/CRC transfer,
    // which a line still holding the X would not be.
    const std::string download = "14:31 * File SPIN.ZIP downloaded with Xmodem/CR";
    s.Type(download + "XQ");
    s.Press("BSpace");
    s.Press("BSpace");
    ASSERT_TRUE(s.WaitForTextAt(1, 4, download + "  ")) << "Backspace takes the keys back\n" << s.Dump();
    s.Type("C");
    ASSERT_TRUE(s.WaitForTextAt(1, 4, download + "C ")) << s.Dump();
    s.Press("Enter");
    s.Press("C-z");  // the end of the log: the run goes on

    const std::optional<int> code = s.WaitForExit();
    ASSERT_TRUE(code.has_value()) << s.Dump();
    EXPECT_EQ(*code, 0) << s.Dump();
    const std::string bulletin = s.ReadFile("WC30/BULL1.BBS");
    EXPECT_NE(bulletin.find("Total number of calls =     1"), std::string::npos) << bulletin;
    EXPECT_NE(bulletin.find("Total DownLoads         =     1"), std::string::npos) << bulletin;
    EXPECT_NE(bulletin.find("14400+ bps calls =     1"), std::string::npos) << bulletin;
    EXPECT_NE(bulletin.find("Xmodem/CRC   =     1"), std::string::npos) << bulletin;
    EXPECT_NE(bulletin.find("Xmodem       =     0"), std::string::npos) << bulletin;
    EXPECT_TRUE(s.TerminalRestored());
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    typedLog(c.answers);
  }
}

}  // namespace
}  // namespace verla::e2e::acceptance
