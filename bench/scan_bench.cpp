// How close the log scan comes to the speed of merely reading the log. A
// made-up log of every kind of line (320 MB unless told otherwise) is
// written once to a scratch directory and read from the page cache; then,
// in the same run, each of these passes over it is timed (best of three):
//   memchr split   - read in 256 KiB page-aligned windows, lines found by
//                    memchr for CR and nothing else: the floor;
//   wc -l          - the `wc -l` program on the same file, as a process;
//   scan, 1 thread - the scan stage as the program runs it, on one thread
//                    (and with each other pass the processor has, the
//                    portable one among them);
//   scan, 2 threads- the same on two threads, as on a small board machine;
//   scan, N threads- the same on every processor (or --threads N);
//   reference      - the plain rule-by-rule reading the tests check against.
// Each is printed as MB/s and as a ratio to the memchr split and to wc -l.
//
//   scan_bench [--mb SIZE] [--threads N] [--log FILE]
// --log scans an existing file instead of a made-up one.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "analysis/line_rules.h"
#include "analysis/progress.h"
#include "analysis/scanner.h"
#include "analysis/scanner_testing.h"
#include "analysis/window_scan_testing.h"
#include "records/activity_tallies.h"
#include "records/config_record.h"
#include "support/activity_log_generator.h"
#include "support/line_rules_reference.h"

extern char** environ;

namespace {

using namespace verla;

constexpr std::size_t kWindow = 256 * 1024;

double Seconds(const std::function<void()>& pass) {
  double best = 1e30;
  for (int round = 0; round < 3; ++round) {
    const auto t0 = std::chrono::steady_clock::now();
    pass();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - t0;
    best = std::min(best, took.count());
  }
  return best;
}

// Reads the whole file through a page-aligned window, handing each block to
// perBlock.
template <typename PerBlock>
void ReadBlocks(const std::string& path, PerBlock perBlock) {
  const int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) {
    std::perror(path.c_str());
    std::exit(1);
  }
  auto* window = static_cast<char*>(std::aligned_alloc(4096, kWindow));
  for (;;) {
    const ssize_t n = read(fd, window, kWindow);
    if (n <= 0) break;
    perBlock(window, static_cast<std::size_t>(n));
  }
  std::free(window);
  close(fd);
}

std::uint64_t MemchrLines(const std::string& path) {
  std::uint64_t lines = 0;
  ReadBlocks(path, [&](const char* p, std::size_t n) {
    for (const char* end = p + n;
         (p = static_cast<const char*>(std::memchr(p, '\r', static_cast<std::size_t>(end - p)))) != nullptr; ++p)
      ++lines;
  });
  return lines;
}

void WcL(const std::string& path) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  std::string wc = "wc", l = "-l", file = path;
  char* argv[] = {wc.data(), l.data(), file.data(), nullptr};
  pid_t pid;
  if (posix_spawnp(&pid, "wc", &actions, nullptr, argv, environ) != 0) {
    std::fprintf(stderr, "cannot run wc\n");
    std::exit(1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  posix_spawn_file_actions_destroy(&actions);
}

void Scan(int threads) {
  std::memset(static_cast<void*>(&gTallies), 0, sizeof gTallies);
  analysis::ResetSpinner();
  analysis::SetScanSettings(analysis::ScanSettings{0, 0, threads, nullptr});
  ScanActivityLog();
}

// The reference reading, a block at a time: lines cut byte by byte.
ActivityTallies Reference(const std::string& path) {
  ActivityTallies t;
  std::memset(static_cast<void*>(&t), 0, sizeof t);
  bool taken = false, afterCr = false, ended = false;
  std::string line;
  ReadBlocks(path, [&](const char* p, std::size_t n) {
    for (std::size_t i = 0; i < n && !ended; ++i) {
      const char c = p[i];
      if (afterCr) {
        afterCr = false;
        if (c == '\n') continue;
      }
      if (c == '\x1A') {
        ended = true;
      } else if (c == '\r') {
        analysis::ApplyLineRulesReference(line, t, taken);
        line.clear();
        afterCr = true;
      } else if (line.size() < analysis::kLogLineCapacity) {
        line += c;
      }
    }
  });
  if (!line.empty()) analysis::ApplyLineRulesReference(line, t, taken);
  return t;
}

}  // namespace

int main(int argc, char** argv) {
  std::size_t megabytes = 320;
  int threads = 0;
  std::string given;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string flag = argv[i];
    if (flag == "--mb")
      megabytes = std::strtoull(argv[i + 1], nullptr, 10);
    else if (flag == "--threads")
      threads = std::atoi(argv[i + 1]);
    else if (flag == "--log")
      given = std::filesystem::absolute(argv[i + 1]).string();
  }

  // A scratch directory as the current one, so the log's name fits the
  // path field; the made-up log lives there and goes with it.
  const std::filesystem::path home = std::filesystem::current_path();
  std::string templ = (std::filesystem::temp_directory_path() / "verla-bench-XXXXXX").string();
  if (mkdtemp(templ.data()) == nullptr) return 1;
  std::filesystem::current_path(templ);
  const std::string logName = "BENCH.LOG";
  if (!given.empty()) {
    std::filesystem::create_symlink(given, logName);
  } else {
    std::FILE* out = std::fopen(logName.c_str(), "wb");
    std::size_t written = 0;
    for (std::uint64_t seed = 1; written < megabytes * 1000 * 1000; ++seed) {
      const std::string piece = testing::GenerateActivityLog({seed, 4u << 20, false});
      std::fwrite(piece.data(), 1, piece.size(), out);
      written += piece.size();
    }
    std::fclose(out);
  }
  const std::string path = std::filesystem::absolute(logName).string();
  const double bytes = static_cast<double>(std::filesystem::file_size(path));
  gConfig.ActivityLogPath.Assign(logName);

  MemchrLines(path);  // into the page cache
  struct Row {
    std::string name;
    double seconds;
  };
  std::vector<Row> rows;
  std::uint64_t lines = 0;
  rows.push_back({"memchr split", Seconds([&] { lines = MemchrLines(path); })});
  rows.push_back({"wc -l", Seconds([&] { WcL(path); })});
  rows.push_back(
      {std::string("scan, 1 thread ") + analysis::NameOf(analysis::VectorPassInUse()), Seconds([] { Scan(1); })});
  const ActivityTallies oneThread = gTallies;
  // Every other pass this processor has: those the program falls back to
  // on a lesser one, and the portable pass of processors without any.
  bool otherPassesSame = true;
  for (const analysis::VectorPass pass : analysis::kEveryVectorPass) {
    if (pass == analysis::VectorPassInUse() || !analysis::ProcessorHas(pass)) continue;
    analysis::ForceVectorPass(pass);
    rows.push_back({std::string("scan, 1 thread ") + analysis::NameOf(pass), Seconds([] { Scan(1); })});
    otherPassesSame = otherPassesSame && std::memcmp(&oneThread, &gTallies, sizeof gTallies) == 0;
    analysis::ForceVectorPass(std::nullopt);
  }
  rows.push_back({"scan, 2 threads", Seconds([] { Scan(2); })});
  const ActivityTallies twoThreads = gTallies;
  char all[64];
  std::snprintf(all, sizeof all, "scan, %s threads", threads > 0 ? std::to_string(threads).c_str() : "all");
  rows.push_back({all, Seconds([&] { Scan(threads); })});
  const ActivityTallies allThreads = gTallies;
  ActivityTallies reference{};
  rows.push_back({"reference", Seconds([&] { reference = Reference(path); })});

  std::filesystem::current_path(home);
  std::filesystem::remove_all(templ);

  std::printf("log: %.1f MB, %llu lines\n\n", bytes / 1e6, static_cast<unsigned long long>(lines));
  std::printf("%-24s %10s %10s %14s %10s\n", "pass", "seconds", "MB/s", "/ memchr", "x wc -l");
  for (const Row& r : rows)
    std::printf("%-24s %10.3f %10.0f %14.3f %10.2f\n", r.name.c_str(), r.seconds, bytes / r.seconds / 1e6,
                rows[0].seconds / r.seconds, r.seconds / rows[1].seconds);
  const bool same = std::memcmp(&oneThread, &reference, sizeof reference) == 0 && otherPassesSame &&
                    std::memcmp(&twoThreads, &reference, sizeof reference) == 0 &&
                    std::memcmp(&allThreads, &reference, sizeof reference) == 0;
  std::printf("\ncounts of every scan %s the reference's\n", same ? "equal" : "DIFFER FROM");
  return same ? 0 : 1;
}
