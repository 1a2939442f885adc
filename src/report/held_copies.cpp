/*
 * Ranks the files by size and checks each on the crew against those ranked before it: first by
 * probe, then by a known answer, and last by reading both. Each task writes only the held and
 * compared entries of its own file, so the tasks need no lock. Chains of holders are shortened
 * once the crew is done.
 */
#include "report/held_copies.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string_view>

#include "console/console.h"

namespace verla::report::counting {

std::vector<std::size_t> HeldBy(const std::vector<Source>& sources, const std::vector<std::string>& probes, int threads,
                                std::vector<int>& errors, const std::atomic<bool>& abandon,
                                const KnownComparison& known, std::vector<std::vector<Comparison>>& compared) {
  const std::size_t n = sources.size();
  compared.assign(n, {});
  std::vector<std::size_t> order(n);
  for (std::size_t i = 0; i < n; ++i) order[i] = i;
  // Longest first; of equal files the first named holds the others.
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return sources[a].size > sources[b].size; });
  std::vector<std::size_t> held(n, std::string::npos);
  RunOnCrew(n, threads, [&](std::size_t k) {
    const std::size_t mine = order[k];
    // An empty file would match the start of any other, so it is held by none.
    if (errors[mine] != 0 || sources[mine].size == 0) return;
    std::unique_ptr<char[]> a, b;  // only for files that begin alike
    for (std::size_t j = 0; j < k; ++j) {
      const std::size_t theirs = order[j];
      if (errors[theirs] != 0 || sources[theirs].size < sources[mine].size) continue;
      if (std::string_view(probes[theirs]).substr(0, probes[mine].size()) != probes[mine]) continue;
      std::optional<bool> same = known ? known(mine, theirs) : std::nullopt;
      if (!same) {
        if (!a) a.reset(new char[kBlock]), b.reset(new char[kBlock]);
        same = true;
        // The probes already agree, so reading starts behind them: a file of 10000 bytes needs one
        // read of 5904 more, one of 4096 or fewer none.
        for (std::int64_t at = static_cast<std::int64_t>(probes[mine].size()); *same && at < sources[mine].size;) {
          if (console::BreakRequested() || abandon.load()) return;
          const auto want = static_cast<std::size_t>(std::min<std::int64_t>(kBlock, sources[mine].size - at));
          std::size_t gotA = 0, gotB = 0;
          if (sources[mine].ReadFully(at, a.get(), want, gotA) != 0 ||
              sources[theirs].ReadFully(at, b.get(), want, gotB) != 0)
            return;
          same = gotA == want && gotB == want && std::memcmp(a.get(), b.get(), want) == 0;
          at += static_cast<std::int64_t>(want);
        }
      }
      compared[mine].push_back({theirs, *same});
      if (*same) {
        held[mine] = theirs;
        return;
      }
    }
  });
  // If file 2 is held by 1 and 1 by 0, file 2 ends at 0, which no other holds. The loop ends
  // because a holder ranks before the file it holds.
  for (std::size_t i = 0; i < n; ++i)
    while (held[i] != std::string::npos && held[held[i]] != std::string::npos) held[i] = held[held[i]];
  return held;
}

}  // namespace verla::report::counting
