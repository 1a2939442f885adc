#!/usr/bin/env bash
# Takes the statistics page's screenshots in doc/pictures (1280 and 390
# pixels wide, the demo board and a year of backups) with the browser test
# itself, so the pictures are the pages that test checked.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
VERLA_WITH_BROWSER=1 "$root/scripts/deps.sh"
cmake -S "$root" -B "$root/build-pictures" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVERLA_BUILD_TESTS=ON >/dev/null
cmake --build "$root/build-pictures" --target verla make_backup_year -j"$(nproc)"
python3 "$root/tests/browser/page_in_browser.py" --verla "$root/build-pictures/verla" \
  --year-maker "$root/build-pictures/tests/make_backup_year" --chromium "$(command -v chromium)" \
  --source "$root" --work "$root/build-pictures/browser-work" --pictures "$root/doc/pictures"
