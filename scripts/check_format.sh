#!/usr/bin/env bash
# Fails when a tracked C++ file differs from what clang-format makes of it
# (.clang-format at the root; Debian's clang-format 14).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
mapfile -t files < <(git ls-files '*.cpp' '*.h')
[ ${#files[@]} -gt 0 ] || { echo "check_format: no C++ files found" >&2; exit 1; }
drift=()
for f in "${files[@]}"; do
  clang-format --style=file "$f" | cmp -s - "$f" || drift+=("$f")
done
if [ ${#drift[@]} -gt 0 ]; then
  echo "check_format: ${#drift[@]} file(s) differ from clang-format; run clang-format -i on:" >&2
  printf '  %s\n' "${drift[@]}" >&2
  exit 1
fi
echo "check_format: ${#files[@]} files as clang-format has them"
