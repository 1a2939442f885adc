#pragma once
// The maker's notice shown on the title lines, in the About window and in
// the bulletin's notice cell (at most 34 characters).
namespace verla {
inline constexpr const char kMakersNotice[] = "Freeware from the Verla project";
static_assert(sizeof(kMakersNotice) - 1 <= 34);
}  // namespace verla
