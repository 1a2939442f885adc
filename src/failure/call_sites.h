#pragma once
// Call-site tables. Each stage lists the call sites of its checked file
// operations once, as VERLA_SITE(name, segment, offset, doing) lines in a
// file of its own (backup/backup_sites.def, say), and its header includes
// call_site_table.inc with that file, which makes a constant for each site
// and kSites, the table of them all in the list's order. A site therefore
// cannot be left out of its table; the program's entry joins the tables
// (run/call_sites.h), checks that no two sites are equal over all of them,
// and the manual page is held to the joined table by a test.
#include <algorithm>
#include <array>
#include <cstddef>
#include <span>

#include "failure/runtime_error.h"

namespace verla {

// No two sites are equal, and each says what its operation does.
constexpr bool CallSitesAreSound(std::span<const Location> sites) {
  for (std::size_t i = 0; i < sites.size(); ++i) {
    if (sites[i].doing == nullptr || sites[i].doing[0] == '\0') return false;
    for (std::size_t j = i + 1; j < sites.size(); ++j)
      if (sites[i] == sites[j]) return false;
  }
  return true;
}

// The tables one after the other.
template <std::size_t... N>
constexpr std::array<Location, (N + ...)> JoinCallSites(const Location (&... tables)[N]) {
  std::array<Location, (N + ...)> all{};
  std::size_t at = 0;
  ((at = static_cast<std::size_t>(std::copy(tables, tables + N, all.begin() + static_cast<std::ptrdiff_t>(at)) -
                                  all.begin())),
   ...);
  return all;
}

}  // namespace verla
