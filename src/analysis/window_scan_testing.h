#pragma once
// Test seam of the window scan: which vector pass runs. The program takes
// AVX2 where the processor has it and SSE2 otherwise; tests run both.
#include <optional>

namespace verla::analysis {

enum class VectorPass { Sse2, Avx2 };

bool ProcessorHasAvx2();
// nullopt goes back to the processor's best.
void ForceVectorPass(std::optional<VectorPass> pass);
VectorPass VectorPassInUse();

}  // namespace verla::analysis
