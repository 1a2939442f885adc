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

# The test leaves the system's dpkg as it found it (checked at the end).
foreign_before=$(dpkg --print-foreign-architectures)

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO=sudo
export DEBIAN_FRONTEND=noninteractive
apt_get() { $SUDO apt-get -o DPkg::Lock::Timeout=300 "$@"; }

# The cross compiler, the target's C library, qemu-user and GoogleTest's sources.
needed=(cmake make "g++-$triplet" "libc6-dev-$arch-cross" qemu-user googletest dpkg-dev lintian)
missing=()
for p in "${needed[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -ne 0 ]; then
  echo "Installing: ${missing[*]}"
  apt_get update -qq
  apt_get install -y -qq --no-install-recommends "${missing[@]}"
fi

# libtinfo for the target (the program loads it to read a terminal's
# terminfo entry), what Debian's cross C library leaves
# out (iconv's character-set modules, and the C.UTF-8 locale in the
# target's own format: a locale's files are in the byte order of the
# processor they were made for), xxhash.h, the target's C and C++ runtime libraries
# with their symbols files (what the package's dependencies are worked out
# from), and the header-only JSON library (from its own tree, so no header
# of the build machine's /usr/include is seen). apt fetches the target's
# package lists into a state of its own under the build folder (dpkg is not
# told of the target's architecture), and the packages are unpacked there,
# not installed: the system is left as it was.
mkdir -p "$build"
gconv="$sysroot/usr/lib/$triplet/gconv"
locales="$sysroot/usr/lib/locale"
target_debs=("libtinfo6:$arch" "libc6:$arch" "libc-bin:$arch" "libstdc++6:$arch"
  "libgcc-s1:$arch" "libxxhash-dev:$arch" nlohmann-json3-dev)
aptdir="$build/apt"
host_arch=$(dpkg --print-architecture)
apt_target() {
  apt-get -o Dir::State::Lists="$aptdir/lists" -o Dir::Cache="$aptdir/cache" \
    -o APT::Architectures::="$host_arch" -o APT::Architectures::="$arch" "$@"
}
if [ "$(cat "$sysroot/.unpacked" 2>/dev/null)" != "${target_debs[*]}" ]; then
  rm -rf "$sysroot" "$aptdir"
  mkdir -p "$aptdir/lists/partial" "$aptdir/cache/archives/partial" "$sysroot/control"
  apt_target update -qq
  debs="$build/debs"
  rm -rf "$debs" && mkdir -p "$debs"
  (cd "$debs" && apt_target -o APT::Sandbox::User=root download -qq "${target_debs[@]}")
  for deb in "$debs"/*.deb; do
    dpkg-deb -x "$deb" "$sysroot"
    # Each package also in a tree of its own with its control files
    # (symbols, shlibs), as dpkg-shlibdeps reads a package being built.
    name=$(dpkg-deb -f "$deb" Package)
    dpkg-deb -x "$deb" "$sysroot/control/$name"
    dpkg-deb -e "$deb" "$sysroot/control/$name/DEBIAN"
  done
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
  -DVERLA_XXHASH_INCLUDE_DIR="$sysroot/usr/include" -DVERLA_CROSS_SYSROOT="$sysroot" \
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
# slower pace can be before the byte has reached it; two fork a child of a
# process whose threads run and start threads in the child, which
# qemu-user's own bookkeeping of threads does not survive (it aborts). All
# of them run in every native build.
qemu_limits='^(Terminal\.EverySignalThatEndsTheProcessPutsTheTerminalBackAndLeavesNoTemporaryFile'
qemu_limits+='|Terminal\.AnEndingSignalEndsTheProgramOnATerminalThatReadsNothing'
qemu_limits+='|ReplacementTest\.SetIdBitsStayOnlyWithTheOwner'
qemu_limits+='|WebNightly\.TheShippedCommandLinesWriteThePageIntoTheWebFolder'
qemu_limits+='|Terminal\.AnF1WhoseBytesComeInSeparateReadsIsStillF1'
qemu_limits+='|Crew\.AChildStartsItsOwnHelpersOrWorksAlone'
qemu_limits+='|HistoryFiles\.AReadingBesideTheRunGivesTheSameHistory)$'
ctest --test-dir "$build/verla" --output-on-failure --no-tests=error -j"$jobs" -E "$qemu_limits"

# The Debian package for the target, from the same install rules as the
# native one (cpack), in a build of its own that links the program as the
# target's system runs it (its own loader, no search path), with the
# target's architecture and the dependencies dpkg-shlibdeps works out from
# the target's own libraries' symbols files, and libtinfo6, which the
# program loads by name; lintian judges it as it judges the native one.
echo "== Debian package for $arch"
cmake -S "$root" -B "$build/package" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
  -DVERLA_CROSS_PACKAGE=ON -DVERLA_BUILD_TESTS=OFF -DVERLA_BUILD_BENCH=OFF -DVERLA_WERROR=ON \
  -DVERLA_XXHASH_INCLUDE_DIR="$sysroot/usr/include" \
  -Dnlohmann_json_DIR="$sysroot/usr/share/cmake/nlohmann_json" >/dev/null
cmake --build "$build/package" -j"$jobs" --target verla
shlibs="$build/shlibdeps"
rm -rf "$shlibs" && mkdir -p "$shlibs/debian"
: >"$shlibs/debian/control"
search=()
for dir in "$sysroot/control"/*; do search+=("-S$dir"); done
depends=$(cd "$shlibs" && DEB_HOST_ARCH="$arch" DEB_HOST_MULTIARCH="$triplet" DEB_HOST_GNU_TYPE="$triplet" \
  dpkg-shlibdeps -O "${search[@]}" "$build/package/verla" 2>"$shlibs/warnings" | sed -n 's/^shlibs:Depends=//p')
if [ -z "$depends" ]; then
  cat "$shlibs/warnings" >&2
  echo "no dependencies worked out for the $arch package" >&2
  exit 1
fi
rm -rf "$build/deb"
cpack -G DEB --config "$build/package/CPackConfig.cmake" -B "$build/deb" \
  -D CPACK_DEBIAN_PACKAGE_ARCHITECTURE="$arch" -D CPACK_DEBIAN_PACKAGE_SHLIBDEPS=OFF \
  -D CPACK_DEBIAN_PACKAGE_DEPENDS="libtinfo6, $depends" >/dev/null
deb=$(ls "$build/deb"/verla_*_"$arch".deb)
dpkg-deb -f "$deb" Package Version Architecture Depends
# lintian leaves files of its own in the temporary folder (mldbm-elf-*).
rm -rf "$build/lintian-tmp" && mkdir -p "$build/lintian-tmp"
TMPDIR="$build/lintian-tmp" lintian --fail-on error,warning "$deb"
rm -rf "$build/lintian-tmp"
echo "built $deb"

if [ "$(dpkg --print-foreign-architectures)" != "$foreign_before" ]; then
  echo "dpkg's foreign architectures changed during the test" >&2
  exit 1
fi
