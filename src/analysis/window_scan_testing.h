#pragma once
// Test seam of the window scan: which vector pass runs. The program takes
// AVX2 where the processor has it, else SSSE3, else SSE2; tests run every one
// the processor has.
#include <optional>

namespace verla::analysis {

enum class VectorPass { Sse2, Ssse3, Avx2 };

bool ProcessorHas(VectorPass pass);
// nullopt goes back to the processor's best.
void ForceVectorPass(std::optional<VectorPass> pass);
VectorPass VectorPassInUse();

}  // namespace verla::analysis
