#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when missing.
# libtinfo6 is the terminfo reader the program loads to read the terminal's
# entry (colours, erasing, line drawing). locales lets the
# tests make a Latin-1 locale of their own (localedef). dpkg-dev (dpkg-shlibdeps)
# and man-db let cpack build the Debian package and the tests read the manual
# page. VERLA_WITH_PACKAGE=1 adds what the package stage of scripts/test.sh
# judges the package with: lintian, and systemd for systemd-analyze (which
# checks the nightly units offline; nothing of systemd needs to run).
# libxxhash-dev gives XXH3, the hash of the log's checkpoint (compiled in from
# its header). nlohmann-json3-dev writes the statistics file; python3-jsonschema checks it
# against its schema in the tests. VERLA_WITH_BROWSER=1 adds chromium (and a
# font), which opens the statistics page in the page stage.
set -euo pipefail
needed=(cmake g++ make clang-format libgtest-dev tmux libtinfo6 ncurses-base locales dpkg-dev man-db nlohmann-json3-dev
  libxxhash-dev python3 python3-jsonschema)
[ "${VERLA_WITH_BROWSER:-0}" = 1 ] && needed+=(chromium fonts-dejavu-core)
[ "${VERLA_WITH_FUZZ:-0}" = 1 ] && needed+=(clang libclang-rt-14-dev)
[ "${VERLA_WITH_PACKAGE:-0}" = 1 ] && needed+=(lintian systemd)
missing=()
for p in "${needed[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing: ${missing[*]}"
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO=sudo
export DEBIAN_FRONTEND=noninteractive
# Another apt or dpkg at work (an unattended upgrade) is waited for, not failed on.
$SUDO apt-get -o DPkg::Lock::Timeout=300 update -qq
$SUDO apt-get -o DPkg::Lock::Timeout=300 install -y -qq --no-install-recommends "${missing[@]}"
