#pragma once
// A board directory of the tests' own for runs of the real program: the
// settings as the form leaves them (doors named as given), the log at
// C:\WC30\ACTIVITY.001 with C: the board itself, and the backup drive A:.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/process_runner.h"
#include "support/test_support.h"

namespace verla::report::testing {

namespace fs = std::filesystem;

struct BoardSettings {
  std::vector<std::string> doors;
  std::uint8_t backupDrive = 0;  // 0 the board directory, 1 A:
  std::string boardFile;         // VERLA.CFG; none when empty
};

inline void WriteBytes(const fs::path& path, std::string_view bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void MakeBoard(const fs::path& board, std::string_view log, const BoardSettings& settings = {}) {
  fs::create_directories(board / "WC30");
  fs::create_directories(board / "A:");
  std::error_code ignored;
  fs::create_directory_symlink(".", board / "C:", ignored);
  std::string record = verla::testing::DefaultAnswersRecord();
  record[34] = static_cast<char>(settings.doors.size());
  record[38] = static_cast<char>(settings.backupDrive);
  for (std::size_t i = 0; i < settings.doors.size(); ++i) {
    const std::string& name = settings.doors[i];
    record[132 + 26 * i] = static_cast<char>(name.size());
    record.replace(133 + 26 * i, name.size(), name);
  }
  WriteBytes(board / "VERLA.SYS", record);
  if (!settings.boardFile.empty()) WriteBytes(board / "VERLA.CFG", settings.boardFile);
  WriteBytes(board / "WC30" / "ACTIVITY.001", log);
}

// verla --batch with these arguments in the board; outputs beside it.
inline e2e::Outcome RunBatch(const fs::path& board, std::vector<std::string> args) {
  e2e::Launch launch;
  launch.args = {"--batch"};
  launch.args.insert(launch.args.end(), args.begin(), args.end());
  launch.directory = board;
  return e2e::RunProgram(launch, board.parent_path());
}

}  // namespace verla::report::testing
