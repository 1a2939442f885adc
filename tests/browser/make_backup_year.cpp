// Writes a made-up board with a year of weekly backups (tests/support/
// backup_year.h) into a directory: DIR/WC30/ACTIVITY.001, DIR/A:/M D YYYY.log
// and, on standard output, the calls of each week ("2026-01-05 17").
//   make_backup_year DIR [--seed N] [--calls MOST_A_DAY] [--keep]
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/backup_year.h"

namespace {

void Write(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) {
    std::fprintf(stderr, "make_backup_year: cannot write %s\n", path.c_str());
    std::exit(1);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: make_backup_year DIR [--seed N] [--calls MOST_A_DAY] [--keep]\n");
    return 64;
  }
  if (argv[1][0] == '-') {
    // An option given first (a test runner's flag passed on by mistake)
    // would otherwise become a folder named after it.
    std::fprintf(stderr, "make_backup_year: the folder comes first; %s looks like an option (write ./%s)\n", argv[1],
                 argv[1]);
    return 64;
  }
  verla::testing::BackupYearShape shape;
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--keep")
      shape.keepLog = true;
    else if (arg == "--seed" && i + 1 < argc)
      shape.seed = std::strtoull(argv[++i], nullptr, 10);
    else if (arg == "--calls" && i + 1 < argc)
      shape.mostCallsADay = std::atoi(argv[++i]);
    else {
      std::fprintf(stderr, "make_backup_year: unknown argument %s\n", arg.c_str());
      return 64;
    }
  }
  const std::filesystem::path dir = argv[1];
  const verla::testing::BackupYear year = verla::testing::GenerateBackupYear(shape);
  Write(dir / "WC30" / "ACTIVITY.001", year.log);
  for (const auto& [name, bytes] : year.backups) Write(dir / "A:" / name, bytes);
  for (const auto& [week, calls] : year.callsByWeek)
    std::printf("%s %lld\n", week.c_str(), static_cast<long long>(calls));
  return 0;
}
