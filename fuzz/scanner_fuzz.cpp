// The log scan on arbitrary bytes, cut into pieces and windows of random
// sizes and read by one to four threads: its tallies must be byte for byte
// those of the plain rule-by-rule reading, and it must never crash. So must
// a scan taken up from the checkpoint of a scan of the log's first part.
//
// The first four bytes of an input choose the window size, the piece size,
// the number of threads and the pass over the windows (the portable one
// where the processor lacks the one chosen); the rest is the log.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <string>
#include <string_view>

#include "analysis/progress.h"
#include "analysis/scanner.h"
#include "analysis/scanner_testing.h"
#include "analysis/window_scan_testing.h"
#include "records/activity_tallies.h"
#include "records/config_record.h"
#include "support/line_rules_reference.h"

namespace {

// A scratch directory of its own as the current one, for the log file.
void EnterScratch() {
  static bool done = false;
  if (done) return;
  done = true;
  std::string templ = (std::filesystem::temp_directory_path() / "verla-fuzz-XXXXXX").string();
  if (mkdtemp(templ.data()) == nullptr) std::abort();
  std::filesystem::current_path(templ);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace verla;
  if (size < 4) return 0;
  EnterScratch();
  const std::size_t window = 1 + (data[0] | (data[1] & 0x0F) << 8);   // 1 .. 4096
  const std::size_t piece = 1 + (data[2] | (data[1] >> 4) << 8) * 2;  // 1 .. 8191
  const int threads = 1 + (data[3] & 3);
  constexpr std::size_t kPasses = std::size(analysis::kEveryVectorPass);
  analysis::VectorPass pass = analysis::kEveryVectorPass[(data[3] >> 2) % kPasses];
  if (!analysis::ProcessorHas(pass)) pass = analysis::VectorPass::Portable;
  const std::string_view log(reinterpret_cast<const char*>(data) + 4, size - 4);

  auto write = [](std::string_view bytes, const char* mode) {
    std::FILE* out = std::fopen("FUZZ.LOG", mode);
    if (out == nullptr) std::abort();
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fclose(out);
  };
  write(log, "wb");

  analysis::ResetSpinner();
  analysis::SetScanSettings(analysis::ScanSettings{window, piece, threads, nullptr});
  analysis::ForceVectorPass(pass);
  gConfig.ActivityLogPath.Assign("FUZZ.LOG");
  std::int64_t linesRead = 0;
  const ActivityTallies got = analysis::ScanLog(gConfig, &linesRead);

  bool taken = false;
  std::uint64_t lines = 0;
  const ActivityTallies want = analysis::ReferenceScan(log, taken, &lines);
  if (std::memcmp(&want, &got, sizeof want) != 0 || taken != (got.PeriodStart.Length() != 0)) std::abort();
  if (analysis::gSpinner.SpinnerCalls != static_cast<int>(lines % 26) ||
      analysis::gSpinner.SpinnerFrame != static_cast<int>(lines / 26 % 15) ||
      linesRead != static_cast<std::int64_t>(lines))
    std::abort();

  // The first part of the log, then the rest appended to the same file.
  const std::size_t cut = log.empty() ? 0 : (data[0] * 257u + data[2]) % (log.size() + 1);
  write(log.substr(0, cut), "wb");
  analysis::ScanResume first;
  (void)analysis::ScanLog(gConfig, nullptr, &first);  // only its checkpoint is wanted
  write(log.substr(cut), "ab");
  analysis::ScanResume next;
  next.kept = first.made ? &*first.made : nullptr;
  const ActivityTallies resumed = analysis::ScanLog(gConfig, &linesRead, &next);
  if (std::memcmp(&want, &resumed, sizeof want) != 0 || linesRead != static_cast<std::int64_t>(lines)) std::abort();
  if (first.made && !next.resumed) std::abort();
  return 0;
}
