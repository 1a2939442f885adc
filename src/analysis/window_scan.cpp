// The cutting of lines across windows, and the choice of the pass that
// runs over each window (window_pass.h): the best one the processor has.
#include "analysis/window_scan.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <string_view>

#include "analysis/window_pass.h"
#include "analysis/window_scan_testing.h"

#if VERLA_X86_PASSES && defined(__clang__)
// glibc's header spells its answers' type _Bool, a word of C that g++ takes
// in C++ and clang++ does not.
#define _Bool bool
#include <sys/platform/x86.h>
#undef _Bool
#elif VERLA_X86_PASSES
#include <sys/platform/x86.h>
#endif
#if VERLA_NEON_PASS && !defined(__ARM_NEON)
#include <sys/auxv.h>
#ifndef HWCAP_ARM_NEON
#define HWCAP_ARM_NEON 4096  // the kernel's bit for NEON in AT_HWCAP on 32-bit ARM
#endif
#endif

namespace verla::analysis {

namespace {

constexpr std::size_t kCarryRoom = 4096;  // holds an open line (< 255 bytes) in front of the window

std::optional<VectorPass> gForcedVectorPass;

CutFn ChosenCut() {
  switch (VectorPassInUse()) {
#if VERLA_X86_PASSES
    case VectorPass::Avx2:
      return CutLinesAvx2;
    case VectorPass::Ssse3:
      return CutLinesSsse3;
    case VectorPass::Sse2:
      return CutLinesSse2;
#endif
#if VERLA_NEON_PASS
    case VectorPass::Neon:
      return CutLinesNeon;
#endif
    default:
      break;
  }
  return CutLinesPortable;
}

}  // namespace

// On x86 the C library's own reading of the processor is asked (it took it
// at start, with what the system lets a program use): the compiler's way
// would run CPUID once more at every start, which a virtual machine makes
// slow.
bool ProcessorHas(VectorPass pass) {
  switch (pass) {
    case VectorPass::Portable:
      return true;
#if VERLA_X86_PASSES
    case VectorPass::Sse2:
      return CPU_FEATURE_ACTIVE(SSE2);
    case VectorPass::Ssse3:
      return CPU_FEATURE_ACTIVE(SSSE3);
    case VectorPass::Avx2:
      return CPU_FEATURE_ACTIVE(AVX2) && CPU_FEATURE_ACTIVE(POPCNT) && CPU_FEATURE_ACTIVE(BMI1);
#endif
#if VERLA_NEON_PASS && defined(__ARM_NEON)
    case VectorPass::Neon:
      return true;
#elif VERLA_NEON_PASS
    // A 32-bit ARM build that does not assume NEON asks the kernel.
    case VectorPass::Neon:
      return (getauxval(AT_HWCAP) & HWCAP_ARM_NEON) != 0;
#endif
    default:
      break;
  }
  return false;
}
void ForceVectorPass(std::optional<VectorPass> pass) { gForcedVectorPass = pass; }
VectorPass VectorPassInUse() {
  if (gForcedVectorPass) return *gForcedVectorPass;
  static const VectorPass best = [] {
    for (VectorPass pass : {VectorPass::Avx2, VectorPass::Ssse3, VectorPass::Sse2, VectorPass::Neon})
      if (ProcessorHas(pass)) return pass;
    return VectorPass::Portable;
  }();
  return best;
}

const char* NameOf(VectorPass pass) {
  switch (pass) {
    case VectorPass::Portable:
      return "portable";
    case VectorPass::Sse2:
      return "SSE2";
    case VectorPass::Ssse3:
      return "SSSE3";
    case VectorPass::Avx2:
      return "AVX2";
    case VectorPass::Neon:
      return "NEON";
  }
  return "?";
}

void ApplyLineRules(std::string_view line, ActivityTallies& tallies, bool& periodStartTaken) {
  line = line.substr(0, kLogLineCapacity);
  unsigned char buf[kLogLineCapacity + kPadding] = {};
  std::memcpy(buf, line.data(), line.size());
  LineCounts counts{};
  counts.tallies = tallies;
  counts.periodStartTaken = periodStartTaken;
  ApplyHeldRules(FindTexts(buf, line.size()), line, counts);
  tallies = counts.tallies;
  periodStartTaken = counts.periodStartTaken;
}

LineCutter::LineCutter(std::size_t windowBytes) : windowBytes_(std::max<std::size_t>(windowBytes, 1)) {
  const std::size_t total = (kCarryRoom + windowBytes_ + kPadding + 4095) / 4096 * 4096;
  block_ = static_cast<unsigned char*>(std::aligned_alloc(4096, total));
  if (block_ == nullptr) throw std::bad_alloc();
  window_ = block_ + kCarryRoom;
  std::memset(window_ + windowBytes_, 0, kPadding);
}

LineCutter::~LineCutter() { std::free(block_); }

void LineCutter::StartAtBeginning(LineCounts& counts) {
  counts_ = &counts;
  stopAt_ = INT64_MAX;
  offset_ = 0;
  carry_ = 0;
  ctrlZAt_ = -1;
  mode_ = Mode::LineStart;
}

void LineCutter::StartPiece(LineCounts& counts, std::int64_t at, std::int64_t stopAt, int before2, int before1) {
  counts_ = &counts;
  stopAt_ = stopAt;
  offset_ = at;
  carry_ = 0;
  ctrlZAt_ = -1;
  if (at == 0) {
    mode_ = Mode::LineStart;
  } else if (before1 == kCR) {
    mode_ = Mode::AfterCr;
  } else if (before1 == kLF && before2 == kCR) {
    mode_ = Mode::LineStart;
  } else {
    mode_ = Mode::SkipLine;  // inside a line an earlier piece counts
  }
  if (mode_ == Mode::LineStart && at >= stopAt_) mode_ = Mode::Done;
}

bool LineCutter::Take(std::size_t got) { return Cut(got, false); }

void LineCutter::Finish() { Cut(0, true); }

// The window holds the carried bytes of an open line, then `got` new ones;
// p[0] stands at offset base of the log.
bool LineCutter::Cut(std::size_t got, bool atEnd) {
  if (mode_ == Mode::Done) return false;
  unsigned char* p = window_ - carry_;
  const std::size_t n = carry_ + got;
  const std::int64_t base = offset_ - static_cast<std::int64_t>(carry_);
  offset_ += static_cast<std::int64_t>(got);
  carry_ = 0;
  std::memset(p + n, 0, kPadding);
  // Where this piece's lines stop, as an index into p.
  const std::size_t stop = stopAt_ - base >= static_cast<std::int64_t>(n) + 1
                               ? n + 1
                               : static_cast<std::size_t>(std::max<std::int64_t>(stopAt_ - base, 0));
  std::size_t pos = 0;
  for (;;) {
    if (mode_ == Mode::AfterCr) {
      if (pos == n) return !atEnd;
      if (p[pos] == kLF) ++pos;
      mode_ = pos >= stop ? Mode::Done : Mode::LineStart;
      if (mode_ == Mode::Done) return false;
    }
    if (mode_ == Mode::SkipLine) {
      const auto* cr = static_cast<const unsigned char*>(std::memchr(p + pos, kCR, n - pos));
      const std::size_t span = cr == nullptr ? n - pos : static_cast<std::size_t>(cr - (p + pos));
      if (const void* z = std::memchr(p + pos, kCtrlZ, span)) {
        ctrlZAt_ = base + (static_cast<const unsigned char*>(z) - p);
        mode_ = Mode::Done;
        return false;
      }
      if (cr == nullptr) return !atEnd;
      pos = static_cast<std::size_t>(cr - p) + 1;
      mode_ = Mode::AfterCr;
      continue;
    }
    break;
  }
  // At a line start.
  if (pos >= stop) {
    mode_ = Mode::Done;
    return false;
  }
  const CutEnd end = ChosenCut()(p, pos, n, stop, *counts_);
  switch (end.kind) {
    case CutEnd::CtrlZ:
      ctrlZAt_ = base + static_cast<std::int64_t>(end.at);
      mode_ = Mode::Done;
      return false;
    case CutEnd::Stopped:
      mode_ = Mode::Done;
      return false;
    case CutEnd::AfterCr:
      mode_ = Mode::AfterCr;
      return !atEnd;
    case CutEnd::Open:
      break;
  }
  const std::size_t open = n - end.at;
  if (open == 0) return !atEnd;
  if (atEnd) {
    CountLine(end.held, p, end.at, end.at + std::min(open, kLogLineCapacity), *counts_);
    mode_ = Mode::Done;
    return false;
  }
  if (open >= kLogLineCapacity) {
    // Every text inside its first 255 bytes has been seen: the line counts
    // now, and the rest of it is skipped.
    CountLine(end.held, p, end.at, end.at + kLogLineCapacity, *counts_);
    mode_ = Mode::SkipLine;
    return true;
  }
  std::memmove(window_ - open, p + end.at, open);
  carry_ = open;
  return true;
}

}  // namespace verla::analysis
