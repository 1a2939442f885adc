#!/usr/bin/env bash
# Builds everything and runs every test: each fuzzer for a bounded time, the
# unit tests under AddressSanitizer and UndefinedBehaviorSanitizer, then the
# whole suite (unit and end-to-end tests) on the regular build.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
VERLA_WITH_FUZZ=1 "$root/scripts/deps.sh"

echo "== fuzzers"
"$root/scripts/fuzz.sh" 30

echo "== unit tests under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S "$root" -B "$root/build-sanitize" -DCMAKE_BUILD_TYPE=Debug -DVERLA_SANITIZE=ON \
  -DVERLA_BUILD_BENCH=OFF >/dev/null
cmake --build "$root/build-sanitize" -j"$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir "$root/build-sanitize" --output-on-failure -j"$jobs" -LE e2e

echo "== build and test"
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$root/build" -j"$jobs"
ctest --test-dir "$root/build" --output-on-failure -j"$jobs"
