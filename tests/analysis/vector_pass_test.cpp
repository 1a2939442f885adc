#include <gtest/gtest.h>

#include "analysis/window_scan_testing.h"

namespace verla::analysis {
namespace {

// The passes the program finds the processor has are those the compiler's
// own reading of the processor finds: a pass wrongly missing would be
// neither run by the program nor tried by the scan's equality tests.
TEST(VectorPassTest, TheProcessorHasThePassesItsFeaturesAllow) {
  EXPECT_TRUE(ProcessorHas(VectorPass::Portable));
#if defined(__x86_64__) || defined(__i386__)
  __builtin_cpu_init();
  const struct {
    VectorPass pass;
    bool has;
  } cases[] = {
      {VectorPass::Sse2, __builtin_cpu_supports("sse2") != 0},
      {VectorPass::Ssse3, __builtin_cpu_supports("ssse3") != 0},
      {VectorPass::Avx2, __builtin_cpu_supports("avx2") != 0 && __builtin_cpu_supports("popcnt") != 0 &&
                             __builtin_cpu_supports("bmi") != 0},
      {VectorPass::Neon, false},
  };
  for (const auto& c : cases) EXPECT_EQ(ProcessorHas(c.pass), c.has) << NameOf(c.pass);
#endif
}

}  // namespace
}  // namespace verla::analysis
