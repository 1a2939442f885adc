// Writes a made-up activity log of at least the given size, the same bytes
// on every machine: one generated session after another, seed after seed,
// ending on a line end. Only one piece is held in memory at a time.
//   make_activity_log BYTES FILE
#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/activity_log_generator.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s BYTES FILE\n", argv[0]);
    return 2;
  }
  if (argv[2][0] == '-') {
    // An option passed on by mistake would otherwise become a file named after it.
    std::fprintf(stderr, "%s: %s looks like an option, not a file (write ./%s)\n", argv[0], argv[2], argv[2]);
    return 2;
  }
  const unsigned long long want = std::strtoull(argv[1], nullptr, 10);
  std::FILE* out = std::fopen(argv[2], "wb");
  if (out == nullptr) {
    std::perror(argv[2]);
    return 1;
  }
  constexpr std::size_t kPiece = 4 << 20;
  unsigned long long written = 0;
  for (std::uint64_t seed = 1; written < want; ++seed) {
    std::string piece = verla::testing::GenerateActivityLog({seed, kPiece, false});
    if (written + piece.size() > want) {
      // Cut behind the first line end at or past the size asked for.
      const std::size_t end = piece.find("\r\n", static_cast<std::size_t>(want - written));
      if (end != std::string::npos) piece.resize(end + 2);
    }
    if (std::fwrite(piece.data(), 1, piece.size(), out) != piece.size()) {
      std::perror(argv[2]);
      return 1;
    }
    written += piece.size();
  }
  if (std::fclose(out) != 0) {
    std::perror(argv[2]);
    return 1;
  }
  std::printf("%llu\n", written);
  return 0;
}
