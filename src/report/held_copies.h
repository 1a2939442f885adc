#pragma once
// Which of the history's files are held whole by another: a file whose
// bytes are all the first bytes of a longer one (or of one as long, named
// before it) is left out of the count, the copy that holds it counted.
#include <atomic>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/crew.h"
#include "file/file_ops.h"
#include "report/day_counter.h"

namespace verla::report::counting {

// work(i) on the crew, its reads on a helper leaving alone what the file
// layer notes of the run's own last operation (the failure line names the
// run's own files); on the thread that asked, as any other read.
template <typename Work>
void RunOnCrew(std::size_t count, int threads, Work&& work) {
  const std::thread::id asking = std::this_thread::get_id();
  TheCrew().Run(count, threads, [&](std::size_t i) {
    if (std::this_thread::get_id() == asking) {
      work(i);
    } else {
      const file::QuietOperations quiet;
      work(i);
    }
  });
}

// One comparison byte for byte of a file with a longer one (or one as
// long): whether it is all the other's first bytes.
struct Comparison {
  std::size_t with;
  bool heldWhole;
};

// What an earlier comparison of file `mine` with file `theirs` found, where
// it still holds; nullopt where the bytes are to be compared.
using KnownComparison = std::function<std::optional<bool>(std::size_t mine, std::size_t theirs)>;

// For each file, the one that holds it whole (or npos), probes[i] holding
// the first min(size, kProbe) bytes of file i. A file whose read failed
// (errors[i] set) holds and is held by none; one whose read fails while it
// is compared is held by none. compared[i] gets every comparison the answer for file i rests on,
// known or made.
inline constexpr std::size_t kProbe = 4096;
std::vector<std::size_t> HeldBy(const std::vector<Source>& sources, const std::vector<std::string>& probes, int threads,
                                std::vector<int>& errors, const std::atomic<bool>& abandon,
                                const KnownComparison& known, std::vector<std::vector<Comparison>>& compared);

}  // namespace verla::report::counting
