/*
 * Builds and opens the frame; both functions must agree on the order and widths of its fields, or
 * a kept file reads as none.
 */
#include "analysis/kept_bytes.h"

#include "analysis/log_checkpoint.h"

namespace verla::analysis {

std::string FramedBytes(std::string_view magic, std::uint32_t format, std::string_view programVersion,
                        std::string_view body) {
  ByteWriter w;
  w.Bytes(magic.data(), magic.size());
  w.Unsigned(format, 4);
  w.Text(programVersion);
  w.Bytes(body.data(), body.size());
  const std::uint64_t sum = CheckpointHash(w.Out().data(), w.Out().size());
  w.Unsigned(sum, 8);
  return std::move(w.Out());
}

std::optional<std::string_view> FramedBody(std::string_view bytes, std::string_view magic, std::uint32_t format,
                                           std::string_view programVersion) {
  // The 8 is the width of the hash: this test keeps the subtractions below from wrapping and the
  // magic wholly inside framed.
  if (bytes.size() < magic.size() + 8 || bytes.substr(0, magic.size()) != magic) return std::nullopt;
  const std::string_view framed = bytes.substr(0, bytes.size() - 8);
  std::uint64_t sum = 0;
  ByteReader tail(bytes.substr(bytes.size() - 8));
  if (!tail.Unsigned(sum, 8) || sum != CheckpointHash(framed.data(), framed.size())) return std::nullopt;
  std::string_view rest = framed.substr(magic.size());
  ByteReader r(rest);
  std::uint64_t found = 0;
  std::string version;
  if (!r.Unsigned(found, 4) || found != format || !r.Text(version) || version != programVersion) return std::nullopt;
  // Skips the format (4), the length of the version (2) and the version itself: with "1.20" the
  // body starts at 10. The result is a view into bytes, which must outlive it.
  return rest.substr(4 + 2 + version.size());
}

}  // namespace verla::analysis
