#pragma once
// A length-prefixed text of fixed capacity, as the records of this program
// store it: one length byte, then Capacity character bytes. Bytes past the
// length keep whatever was in them and are stored so.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace verla {

template <std::size_t Capacity>
struct CountedString {
  static_assert(Capacity >= 1 && Capacity <= 255, "length must fit in one byte");
  static constexpr std::size_t kCapacity = Capacity;

  std::uint8_t length = 0;
  char chars[Capacity] = {};

  // Assigning a longer text keeps its first Capacity characters; the bytes
  // behind the new length are left untouched.
  void Assign(std::string_view text) {
    const std::size_t n = std::min(text.size(), Capacity);
    if (n != 0) std::memcpy(chars, text.data(), n);
    length = static_cast<std::uint8_t>(n);
  }
  std::string_view View() const { return std::string_view(chars, Length()); }
  std::string Str() const { return std::string(View()); }
  // A stored length byte may exceed the capacity in a record read from disk;
  // never read past the characters we have.
  std::size_t Length() const { return std::min<std::size_t>(length, Capacity); }
  bool Empty() const { return Length() == 0; }
};

static_assert(sizeof(CountedString<15>) == 16);
static_assert(sizeof(CountedString<30>) == 31);
static_assert(sizeof(CountedString<25>) == 26);

}  // namespace verla
