#pragma once
// The byte form of the small files the program keeps for itself beside
// VERLA.SYS (the scan's checkpoints, the history's records): numbers in
// little-endian bytes of a fixed width, and a frame around the body of a
// magic line, a format number, the program's version and, last, a hash of
// everything before it. A frame that is not whole, of another format or of
// another version gives nothing, so a file of an older program is read as
// none.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace verla::analysis {

class ByteWriter {
 public:
  void Bytes(const void* data, std::size_t n) { out_.append(static_cast<const char*>(data), n); }
  void Unsigned(std::uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out_.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  }
  // A text of at most 65535 bytes, its length in front.
  void Text(std::string_view text) {
    Unsigned(text.size(), 2);
    Bytes(text.data(), text.size());
  }
  std::string& Out() { return out_; }

 private:
  std::string out_;
};

class ByteReader {
 public:
  explicit ByteReader(std::string_view in) : in_(in) {}
  bool Bytes(void* data, std::size_t n) {
    if (in_.size() - at_ < n) return false;
    std::memcpy(data, in_.data() + at_, n);
    at_ += n;
    return true;
  }
  bool Unsigned(std::uint64_t& v, int bytes) {
    if (in_.size() - at_ < static_cast<std::size_t>(bytes)) return false;
    v = 0;
    for (int i = 0; i < bytes; ++i)
      v |= static_cast<std::uint64_t>(static_cast<unsigned char>(in_[at_ + static_cast<std::size_t>(i)])) << (8 * i);
    at_ += static_cast<std::size_t>(bytes);
    return true;
  }
  // A signed number kept as Unsigned(v, 8); false past INT64_MAX.
  bool Count(std::int64_t& v) {
    std::uint64_t u = 0;
    if (!Unsigned(u, 8) || u > static_cast<std::uint64_t>(INT64_MAX)) return false;
    v = static_cast<std::int64_t>(u);
    return true;
  }
  bool Text(std::string& text) {
    std::uint64_t length = 0;
    if (!Unsigned(length, 2)) return false;
    // Two bytes: the length fits a size_t on every processor.
    text.resize(static_cast<std::size_t>(length));
    return Bytes(text.data(), text.size());
  }
  // A count of items of at least leastBytes bytes each that follow; false
  // when the bytes left cannot hold that many, so that nothing is made for
  // a count a few bytes claim.
  bool ItemCount(std::uint64_t& count, int bytes, std::size_t leastBytes) {
    return Unsigned(count, bytes) && count <= (in_.size() - at_) / leastBytes;
  }
  bool AtEnd() const { return at_ == in_.size(); }

 private:
  std::string_view in_;
  std::size_t at_ = 0;
};

// The file's bytes: the frame around body.
std::string FramedBytes(std::string_view magic, std::uint32_t format, std::string_view programVersion,
                        std::string_view body);
// The body, where bytes are a whole frame of this magic, format and version.
std::optional<std::string_view> FramedBody(std::string_view bytes, std::string_view magic, std::uint32_t format,
                                           std::string_view programVersion);

}  // namespace verla::analysis
