#!/usr/bin/env bash
# The preview page's time to its first screen of thumbnails in headless
# Chromium, on the benchmarks' archives: builds zephmat and the generator
# in Release, writes each archive's page and opens it RUNS times (a fresh
# browser each), printing the best and median time from navigation start
# to the page's "zephmat-first-grid" mark.
#
#   bash bench/first_grid.sh            # 2,000 and 16,000 materials
#   SIZES=16000 RUNS=5 bash bench/first_grid.sh
#   SCREENSHOTS=DIR bash bench/first_grid.sh   # keeps each page's screenshot
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh >/dev/null

build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQOR_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target zephmat QORRmaImport generate_archive preview_page -- -j6 >/dev/null

runs=${RUNS:-3}
sizes=${SIZES:-"2000 16000"}
work=$(mktemp -d "${TMPDIR:-/tmp}/qor-first-grid.XXXXXX")
trap 'rm -rf "$work"' EXIT

for size in $sizes; do
  # The shape of bench/run.sh: ten elements a material, one texture in ten.
  "$build/bin/generate_archive" "$work/bench-$size.zeph" --materials "$size" --textures $((size / 10)) \
    --texture-size 64 --ids $((size * 10)) --id-entries $((size / 10)) --connections $((size / 10))
  "$build/bin/zephmat" preview "$work/bench-$size.zeph" --out "$work/page-$size" >/dev/null
  screenshot=()
  if [ -n "${SCREENSHOTS:-}" ]; then screenshot=("$SCREENSHOTS/first-grid-$size.png"); fi
  echo "$size materials: $(node bench/first_grid.mjs "$work/page-$size" "$runs" "${screenshot[@]}")"
  rm -rf "$work/bench-$size.zeph" "$work/page-$size"
done
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
