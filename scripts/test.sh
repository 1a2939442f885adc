#!/usr/bin/env bash
# Builds everything and runs every test: the unit and end-to-end tests, then
# the unit tests again under AddressSanitizer and UndefinedBehaviorSanitizer,
# then each fuzzer for a bounded time.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
VERLA_WITH_FUZZ=1 "$root/scripts/deps.sh"

echo "== build and test"
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$root/build" -j"$jobs"
ctest --test-dir "$root/build" --output-on-failure -j"$jobs"

echo "== unit tests under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S "$root" -B "$root/build-sanitize" -DCMAKE_BUILD_TYPE=Debug -DVERLA_SANITIZE=ON \
  -DVERLA_BUILD_BENCH=OFF >/dev/null
cmake --build "$root/build-sanitize" -j"$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir "$root/build-sanitize" --output-on-failure -j"$jobs" -LE e2e

if [ -x "$root/scripts/fuzz.sh" ]; then
  echo "== fuzzers"
  "$root/scripts/fuzz.sh" 30
fi
