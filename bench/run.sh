#!/usr/bin/env bash
# The whole-process benchmark: builds zephmat and the floor program in
# Release, generates archives of several sizes and runs both side by side on
# each, printing wall time, peak memory and their ratios (best of RUNS runs).
#
#   bash bench/run.sh            # 2,000 (256x256 textures), 1,000, 4,000, 16,000 materials
#   SIZES="1000 4000" RUNS=1 bash bench/run.sh
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh >/dev/null

build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQOR_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target zephmat QORRmaImport generate_archive floor_import -- -j8 >/dev/null

runs=${RUNS:-3}
sizes=${SIZES:-"2000L 1000 4000 16000"}
work=$(mktemp -d "${TMPDIR:-/tmp}/qor-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

# Best wall time (s) and the peak resident size (KiB) of that run.
measure() {
  local best_time="" best_mem=""
  for _ in $(seq "$runs"); do
    rm -rf "$work/out" && mkdir "$work/out"
    /usr/bin/time -f "%e %M" -o "$work/time" "$@" >/dev/null 2>"$work/stderr" || {
      cat "$work/stderr" >&2
      return 1
    }
    read -r t m <"$work/time"
    if [ -z "$best_time" ] || awk -v a="$t" -v b="$best_time" 'BEGIN { exit !(a < b) }'; then
      best_time=$t
      best_mem=$m
    fi
  done
  echo "$best_time $best_mem"
}

printf '%-22s %10s %10s %7s %11s %11s %7s %14s\n' archive "zephmat s" "floor s" ratio "zephmat MiB" "floor MiB" ratio "ms / material"
for size in $sizes; do
  if [ "$size" = 2000L ]; then
    # 2,000 materials, 500 PNG 256x256, 20,000 ids in 200 entries, 200 connections.
    materials=2000
    args=(--materials 2000 --textures 500 --texture-size 256 --ids 20000 --id-entries 200 --connections 200)
    label="2000, 256x256 images"
  else
    materials=$size
    args=(--materials "$size" --textures $((size / 10)) --texture-size 64 --ids $((size * 10))
          --id-entries $((size / 10)) --connections $((size / 10)))
    label="$size"
  fi
  archive="$work/bench-$size.zeph"
  "$build/bin/generate_archive" "$archive" "${args[@]}"
  read -r zt zm < <(measure "$build/bin/zephmat" "$archive" --extract-dir "$work/out")
  read -r ft fm < <(measure "$build/bin/floor_import" "$archive" "$work/out")
  awk -v l="$label" -v zt="$zt" -v ft="$ft" -v zm="$zm" -v fm="$fm" -v n="$materials" 'BEGIN {
    printf "%-22s %10.2f %10.2f %7.2f %11.1f %11.1f %7.2f %14.3f\n", l, zt, ft, zt / ft, zm / 1024, fm / 1024, zm / fm, 1000 * zt / n
  }'
  rm -f "$archive"
done
