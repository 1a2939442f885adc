// How close the log scan comes to the speed of merely cutting the log into
// lines. A large made-up log is written once; then, on the same bytes and
// through the same file layer:
//   SplitLines     - the end test and line read of the scan, nothing else;
//   ScanActivityLog - the scan stage as the program runs it (rules, spinner);
//   ReferenceRules - the same loop with the rule-by-rule reference form.
// The ratios against SplitLines are printed at the end.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "records/activity_tallies.h"
#include "analysis/line_rules.h"
#include "analysis/progress.h"
#include "analysis/scanner.h"
#include "file/file_ops.h"
#include "records/config_record.h"
#include "support/activity_log_generator.h"

namespace {

using namespace verla;

constexpr char kLogName[] = "BENCH.LOG";
constexpr std::size_t kLogBytes = 128u * 1024 * 1024;
std::int64_t g_logBytes = 0;

void Check(int error, const char* what) {
  if (error != 0) {
    std::fprintf(stderr, "%s failed with error %d\n", what, error);
    std::exit(1);
  }
}

// Reads every line the way the scan does and hands it to perLine.
template <typename PerLine>
std::int64_t ReadLines(PerLine perLine) {
  file::File f;
  Check(file::OpenRead(f, kLogName), "open");
  std::string line;
  line.reserve(analysis::kLogLineCapacity);
  std::int64_t lines = 0;
  for (;;) {
    bool atEnd = false;
    Check(file::EndOfFile(f, atEnd), "end test");
    if (atEnd) break;
    Check(file::ReadLine(f, line, analysis::kLogLineCapacity), "line read");
    perLine(line);
    ++lines;
  }
  Check(file::Close(f), "close");
  return lines;
}

void ResetScan() {
  std::memset(static_cast<void*>(&gTallies), 0, sizeof gTallies);
  analysis::gPeriodStartTaken = false;
  analysis::ResetSpinner();
}

void SplitLines(benchmark::State& state) {
  std::int64_t lines = 0;
  for (auto _ : state) {
    lines = ReadLines([](const std::string& line) { benchmark::DoNotOptimize(line.data()); });
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * g_logBytes);
  state.counters["lines"] = static_cast<double>(lines);
}

void ScanActivityLogStage(benchmark::State& state) {
  for (auto _ : state) {
    ResetScan();
    ScanActivityLog();
    benchmark::DoNotOptimize(gTallies);
  }
  state.SetBytesProcessed(state.iterations() * g_logBytes);
  state.counters["calls"] = gTallies.Calls300 + gTallies.Calls1200 + gTallies.Calls2400 + gTallies.Calls9600 +
                            gTallies.Calls14400 + gTallies.LocalLogons;
}

void ReferenceRules(benchmark::State& state) {
  for (auto _ : state) {
    ResetScan();
    ReadLines([](const std::string& line) {
      analysis::ApplyLineRulesReference(line, gTallies, analysis::gPeriodStartTaken);
      analysis::TickProgress();
    });
    benchmark::DoNotOptimize(gTallies);
  }
  state.SetBytesProcessed(state.iterations() * g_logBytes);
}

// Keeps each benchmark's throughput for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> bytesPerSecond;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration) continue;
      const auto it = run.counters.find("bytes_per_second");
      if (it != run.counters.end()) bytesPerSecond[run.run_name.function_name] = it->second.value;
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);

  // A scratch directory as the current one, so the log's name fits the
  // path field.
  const std::filesystem::path home = std::filesystem::current_path();
  std::string templ = (std::filesystem::temp_directory_path() / "verla-bench-XXXXXX").string();
  if (mkdtemp(templ.data()) == nullptr) return 1;
  std::filesystem::current_path(templ);
  {
    testing::LogShape shape;
    shape.seed = 1994;
    shape.bytes = kLogBytes;
    const std::string log = testing::GenerateActivityLog(shape);
    std::ofstream(kLogName, std::ios::binary).write(log.data(), static_cast<std::streamsize>(log.size()));
    g_logBytes = static_cast<std::int64_t>(log.size());
  }
  gConfig.ActivityLogPath.Assign(kLogName);

  benchmark::RegisterBenchmark("SplitLines", SplitLines)->Unit(benchmark::kMillisecond)->UseRealTime();
  benchmark::RegisterBenchmark("ScanActivityLog", ScanActivityLogStage)->Unit(benchmark::kMillisecond)->UseRealTime();
  benchmark::RegisterBenchmark("ReferenceRules", ReferenceRules)->Unit(benchmark::kMillisecond)->UseRealTime();
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  std::filesystem::current_path(home);
  std::filesystem::remove_all(templ);

  const auto& bps = reporter.bytesPerSecond;
  const auto split = bps.find("SplitLines");
  std::printf("\nlog: %.1f MB\n", static_cast<double>(g_logBytes) / 1e6);
  for (const auto& [name, rate] : bps) std::printf("%-16s %8.1f MB/s\n", name.c_str(), rate / 1e6);
  if (split != bps.end() && split->second > 0) {
    for (const char* name : {"ScanActivityLog", "ReferenceRules"}) {
      const auto it = bps.find(name);
      if (it != bps.end())
        std::printf("ratio %s / SplitLines = %.3f\n", name, it->second / split->second);
    }
  }
  return 0;
}
