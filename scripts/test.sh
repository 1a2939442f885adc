#!/usr/bin/env bash
# Builds everything and runs every test, quickest verdict first: the unit and
# end-to-end tests on a regular build (warnings are errors), then the package
# stage (the Debian package built, judged by lintian, installed into a
# scratch root and removed, the nightly units checked by systemd-analyze:
# the tests labelled "package", which a plain ctest does not have), then the
# statistics page in headless Chromium (label "browser"), then the unit tests under AddressSanitizer and UndefinedBehaviorSanitizer, then each
# fuzzer for a bounded time, then the unit tests built for arm64, armhf and s390x
# and run under qemu, each with its Debian package (scripts/cross_test.sh); last, that the work tree and
# the temporary folders hold nothing the tests left. Each stage uses build folders of its own
# (build-test*, build-fuzz), so a build/ configured for installing can never
# stand in for them, and a stage that runs no test fails.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
VERLA_WITH_FUZZ=1 VERLA_WITH_PACKAGE=1 VERLA_WITH_BROWSER=1 "$root/scripts/deps.sh"

# The tests leave the work tree and the system's temporary folders as they
# found them: what git shows of the tree (build folders are ignored) and the
# entries of /tmp (and of TMPDIR when set) are taken now and compared at the
# end. Another program writing into /tmp meanwhile would show too: CI runs
# nothing else.
tree_before=$(git -C "$root" status --porcelain --untracked-files=all)
temp_folders=(/tmp)
if [ -n "${TMPDIR:-}" ] && [ "$(cd "$TMPDIR" && pwd -P)" != "$(cd /tmp && pwd -P)" ]; then
  temp_folders+=("$TMPDIR")
fi
temp_entries() {
  local dir
  for dir in "${temp_folders[@]}"; do find "$dir" -mindepth 1 -maxdepth 1 -printf "$dir/%P\n"; done | sort
}
temps_before=$(temp_entries)

echo "== layer and format check"
cmake -DSOURCE_DIR="$root/src" -P "$root/cmake/check_layers.cmake"
"$root/scripts/check_format.sh"

echo "== build and test"
cmake -S "$root" -B "$root/build-test" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVERLA_BUILD_TESTS=ON \
  -DVERLA_PACKAGE_TESTS=ON -DVERLA_BROWSER_TESTS=ON -DVERLA_WERROR=ON >/dev/null
cmake --build "$root/build-test" -j"$jobs"
# The stages' verdicts, for the closing line (in the build folder, not in
# the temporary folder the end checks).
summary="$root/build-test/summary.log"
: >"$summary"
ctest --test-dir "$root/build-test" --output-on-failure --no-tests=error -j"$jobs" -LE 'package|browser' |
  tee -a "$summary"

echo "== statistics page in a browser"
ctest --test-dir "$root/build-test" --output-on-failure --no-tests=error -L browser | tee -a "$summary"

echo "== package"
ctest --test-dir "$root/build-test" --output-on-failure --no-tests=error -j"$jobs" -L package | tee -a "$summary"

echo "== unit tests under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S "$root" -B "$root/build-test-sanitize" -DCMAKE_BUILD_TYPE=Debug -DVERLA_SANITIZE=ON \
  -DVERLA_BUILD_TESTS=ON -DVERLA_BUILD_BENCH=OFF -DVERLA_WERROR=ON >/dev/null
cmake --build "$root/build-test-sanitize" -j"$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir "$root/build-test-sanitize" --output-on-failure --no-tests=error -j"$jobs" -LE e2e |
  tee -a "$summary"

echo "== fuzzers"
"$root/scripts/fuzz.sh" 30

# The same unit tests built for 64-bit and 32-bit ARM and for a big-endian
# processor (s390x) by Debian's cross compilers, run under qemu-user
# (Release, no end-to-end tests, so the stage stays cheap on few cores);
# each also builds that processor's Debian package, judged by lintian.
for arch in arm64 armhf s390x; do
  echo "== unit tests built for $arch, under qemu"
  "$root/scripts/cross_test.sh" "$arch" | tee -a "$summary"
done

echo "== what the tests left behind"
tree_after=$(git -C "$root" status --porcelain --untracked-files=all)
if [ "$tree_after" != "$tree_before" ]; then
  echo "the tests changed the work tree (git status --porcelain before, then after):"
  printf '%s\n' "$tree_before" "--" "$tree_after"
  exit 1
fi
left=$(comm -13 <(printf '%s\n' "$temps_before") <(temp_entries))
if [ -n "$left" ]; then
  echo "the tests left these in the temporary folder:"
  printf '%s\n' "$left"
  exit 1
fi
echo "work tree and temporary folders as they were"

# One closing line for all the test runs (each stage above stops the script on a
# failure, so reaching this line means every test passed).
total=$(awk '/tests failed out of/ { n += $NF } END { print n + 0 }' "$summary")
echo "tests: $total passed, 0 failed"
