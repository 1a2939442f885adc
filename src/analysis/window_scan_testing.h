#pragma once
// Test seam of the window scan: which pass runs over the windows. The
// program takes the best the processor has (on x86 AVX2, else SSSE3, else
// SSE2; on ARM NEON), and the portable one where it has none of them; tests
// run every one the processor has.
#include <optional>
#include <string_view>

#include "records/activity_tallies.h"

namespace verla::analysis {

enum class VectorPass { Portable, Sse2, Ssse3, Avx2, Neon };
inline constexpr VectorPass kEveryVectorPass[] = {VectorPass::Portable, VectorPass::Sse2, VectorPass::Ssse3,
                                                  VectorPass::Avx2, VectorPass::Neon};

// The portable pass on every processor.
bool ProcessorHas(VectorPass pass);
// nullopt goes back to the processor's best.
void ForceVectorPass(std::optional<VectorPass> pass);
VectorPass VectorPassInUse();
const char* NameOf(VectorPass pass);

// The rules on one line, as the scan runs them: the line's texts found by
// the pass in use, then ApplyHeldRules (analysis/line_rules.h).
// periodStartTaken: clear until the first dated log-on line has given the
// start of the reporting period; set from then on.
void ApplyLineRules(std::string_view line, ActivityTallies& tallies, bool& periodStartTaken);

}  // namespace verla::analysis
