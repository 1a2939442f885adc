#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer on) and runs each for a bounded time on the seed
# corpus kept in fuzz/corpus/. Usage: scripts/fuzz.sh [seconds per target]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-30}
build="$root/build-fuzz"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DVERLA_FUZZ=ON -DVERLA_SANITIZE=ON -DVERLA_BUILD_TESTS=OFF -DVERLA_BUILD_BENCH=OFF >/dev/null
targets=()
for src in "$root"/fuzz/*_fuzz.cpp; do targets+=("$(basename "$src" .cpp)"); done
cmake --build "$build" -j"$(nproc)" --target "${targets[@]}" >/dev/null
failed=()
for t in "${targets[@]}"; do
  corpus="$root/fuzz/corpus/${t%_fuzz}"
  work=$(mktemp -d)
  cp "$corpus"/* "$work"/ 2>/dev/null || true
  artifacts="$build/artifacts/$t"
  mkdir -p "$artifacts"
  echo "-- $t for ${seconds}s"
  status=0
  # A target's own scratch files (the scanner's log) go to a temporary
  # folder inside the build, removed with the corpus copy.
  scratch="$build/scratch-$t"
  rm -rf "$scratch" && mkdir -p "$scratch"
  TMPDIR="$scratch" ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    "$build/fuzz/$t" -max_total_time="$seconds" -max_len=4096 -print_final_stats=0 \
    -artifact_prefix="$artifacts/" "$work" >"$build/$t.out" 2>&1 || status=$?
  rm -rf "$work" "$scratch"
  if [ "$status" -ne 0 ]; then
    # The report of the crash, and the input that caused it, kept in artifacts.
    grep -v '^#[0-9]' "$build/$t.out" | tail -n 40
    echo "-- $t FAILED (exit $status); input kept in $artifacts/"
    failed+=("$t")
  else
    grep -E "^#[0-9]+" "$build/$t.out" | tail -n 1 || true
  fi
done
if [ "${#failed[@]}" -ne 0 ]; then
  echo "fuzzers failed: ${failed[*]}"
  exit 1
fi
echo "fuzzers: no crash"
