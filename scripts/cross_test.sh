#!/usr/bin/env bash
# Builds the program and its unit tests for another processor with Debian's
# cross compiler, and runs the tests under qemu-user. Usage:
#   scripts/cross_test.sh arm64|armhf|s390x
# arm64 is 64-bit ARM, armhf the 32-bit ARM of the Raspberry Pi's 32-bit
# systems (32-bit file offsets unless asked for 64), s390x a big-endian
# processor. Everything is built in build-cross-ARCH/ (Release): GoogleTest
# from the sources Debian ships (/usr/src/googletest), libtinfo from the
# target's libncurses-dev unpacked there (nothing of the target's is
# installed on the system), then the program and its unit tests; the
# end-to-end tests (they need tmux and drive the program on a terminal) are
# neither built nor run. Exits non-zero when a build step or a test fails.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
arch=${1:-}
case "$arch" in
  arm64) triplet=aarch64-linux-gnu ;;
  armhf) triplet=arm-linux-gnueabihf ;;
  s390x) triplet=s390x-linux-gnu ;;
  *)
    echo "usage: $0 arm64|armhf|s390x" >&2
    exit 2
    ;;
esac
jobs=${VERLA_JOBS:-$(nproc)}
build="$root/build-cross-$arch"
toolchain="$root/cmake/cross/$arch.cmake"
sysroot="$build/sysroot"

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO=sudo
export DEBIAN_FRONTEND=noninteractive
apt_get() { $SUDO apt-get -o DPkg::Lock::Timeout=300 "$@"; }

# The cross compiler, the target's C library, qemu-user and GoogleTest's sources.
needed=(cmake make "g++-$triplet" "libc6-dev-$arch-cross" qemu-user googletest dpkg-dev)
missing=()
for p in "${needed[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -ne 0 ]; then
  echo "Installing: ${missing[*]}"
  apt_get update -qq
  apt_get install -y -qq --no-install-recommends "${missing[@]}"
fi

# libtinfo and term.h for the target, what Debian's cross C library leaves
# out (iconv's character-set modules, and the C.UTF-8 locale in the
# target's own format: a locale's files are in the byte order of the
# processor they were made for), and the header-only JSON library (from its
# own tree, so no header of the build machine's /usr/include is seen). apt
# fetches the target's packages once dpkg knows its architecture; they are
# unpacked here, not installed.
mkdir -p "$build"
gconv="$sysroot/usr/lib/$triplet/gconv"
locales="$sysroot/usr/lib/locale"
target_debs=("libncurses-dev:$arch" "libc6:$arch" "libc-bin:$arch" nlohmann-json3-dev)
if [ "$(cat "$sysroot/.unpacked" 2>/dev/null)" != "${target_debs[*]}" ]; then
  if ! dpkg --print-foreign-architectures | grep -qx "$arch"; then
    $SUDO dpkg --add-architecture "$arch"
    apt_get update -qq
  fi
  debs="$build/debs"
  rm -rf "$debs" && mkdir -p "$debs"
  fetch() { (cd "$debs" && apt_get -o APT::Sandbox::User=root download -qq "${target_debs[@]}"); }
  fetch || { apt_get update -qq && fetch; }
  for deb in "$debs"/*.deb; do dpkg-deb -x "$deb" "$sysroot"; done
  echo "${target_debs[*]}" >"$sysroot/.unpacked"
fi

echo "== GoogleTest for $arch"
if [ ! -f "$sysroot/usr/lib/cmake/GTest/GTestConfig.cmake" ]; then
  cmake -S /usr/src/googletest -B "$build/googletest" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$sysroot/usr" -DCMAKE_INSTALL_LIBDIR=lib >/dev/null
  cmake --build "$build/googletest" -j"$jobs" >/dev/null
  cmake --install "$build/googletest" >/dev/null
fi

echo "== build for $arch"
cmake -S "$root" -B "$build/verla" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
  -DVERLA_BUILD_TESTS=ON -DVERLA_BUILD_E2E_TESTS=OFF -DVERLA_BUILD_BENCH=OFF -DVERLA_WERROR=ON \
  -DVERLA_TINFO_LIBRARY="$sysroot/usr/lib/$triplet/libtinfo.a" -DVERLA_TERM_INCLUDE_DIR="$sysroot/usr/include" \
  -DGTest_DIR="$sysroot/usr/lib/cmake/GTest" -Dnlohmann_json_DIR="$sysroot/usr/share/cmake/nlohmann_json" >/dev/null
cmake --build "$build/verla" -j"$jobs"

echo "== unit tests for $arch under qemu"
# Only the programs under test see the target's converters and locales
# (qemu sets the variables inside the emulated process).
export QEMU_SET_ENV="GCONV_PATH=$gconv,LOCPATH=$locales"
# A few tests need what qemu-user does not give: two send signals it does
# not pass on as the kernel does (it keeps the highest real-time signals,
# SIGRTMAX, for itself, and a SIGQUIT to a process blocked on a terminal
# that reads nothing does not end it, where SIGTERM and SIGHUP do); one
# enters a user namespace of its own, which a process with threads cannot,
# and qemu runs threads of its own; one runs the shipped crontab and
# service command lines as they stand, through a shell, which cannot start
# the target's binary by its name (the other tests that start the binary
# put the emulator in front of it); one takes a byte as read by the child as
# soon as the terminal holds nothing unread, which under the emulator's
# slower pace can be before the byte has reached it. All of them run in
# every native build.
qemu_limits='^(Terminal\.EverySignalThatEndsTheProcessPutsTheTerminalBackAndLeavesNoTemporaryFile'
qemu_limits+='|Terminal\.AnEndingSignalEndsTheProgramOnATerminalThatReadsNothing'
qemu_limits+='|ReplacementTest\.SetIdBitsStayOnlyWithTheOwner'
qemu_limits+='|WebNightly\.TheShippedCommandLinesWriteThePageIntoTheWebFolder'
qemu_limits+='|Terminal\.AnF1WhoseBytesComeInSeparateReadsIsStillF1)$'
ctest --test-dir "$build/verla" --output-on-failure --no-tests=error -j"$jobs" -E "$qemu_limits"
