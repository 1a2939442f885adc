#pragma once
// Runs of the real program over a tmux test board: the interactive run that
// sets the board up, then runs of the program as a process (a batch run, or
// one that stops before it needs a terminal).
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "e2e/form_driver.h"
#include "e2e/process_runner.h"
#include "e2e/tmux_harness.h"

namespace verla::e2e {

// Where a run's captured output goes: beside the board directory.
inline std::filesystem::path Outputs(const TmuxSession& s) { return s.Board().parent_path(); }

// The program with these arguments in the board directory, to its end.
inline Outcome RunInBoard(const TmuxSession& s, std::vector<std::string> args) {
  Launch launch;
  launch.args = std::move(args);
  launch.directory = s.Board();
  return RunProgram(launch, Outputs(s));
}

// An interactive run over the board with these answers, to its end.
inline void InteractiveRun(TmuxSession& s, const acceptance::FormAnswers& answers) {
  s.Start();
  ASSERT_TRUE(acceptance::AnswerForm(s, answers));
  const std::optional<int> code = s.WaitForExit();
  ASSERT_TRUE(code.has_value()) << s.Dump();
  ASSERT_EQ(*code, 0) << s.Dump();
}

}  // namespace verla::e2e
