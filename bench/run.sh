#!/usr/bin/env bash
# The whole-process benchmark: builds zephmat and the floor program in
# Release, generates archives of several sizes and runs both side by side on
# each, printing wall time, peak memory and their ratios (best of RUNS runs,
# the two programs taking turns). Then the same on processors the programs
# are pinned to with taskset, 1, 2 and 4 of them, against the floor's work
# spread over as many threads (PAR_SIZES archives).
#
#   bash bench/run.sh            # 2,000 (256x256 textures), 1,000, 4,000, 16,000, 64,000, 128,000 materials
#   SIZES="1000 4000" RUNS=1 bash bench/run.sh
#   SIZES= PAR_SIZES=16000 CPUS="0,1 0-3" RUNS=5 bash bench/run.sh
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh >/dev/null

build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQOR_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target zephmat QORRmaImport generate_archive floor_import -- -j8 >/dev/null

runs=${RUNS:-3}
sizes=${SIZES-"2000L 1000 4000 16000 64000 128000"}
work=$(mktemp -d "${TMPDIR:-/tmp}/qor-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

# Runs "$@" once into the emptied extraction folder; prints "seconds KiB".
once() {
  rm -rf "$work/out" && mkdir "$work/out"
  /usr/bin/time -f "%e %M" -o "$work/time" "$@" >/dev/null 2>"$work/stderr" || {
    cat "$work/stderr" >&2
    return 1
  }
  cat "$work/time"
}

# The best wall time (s) of each of two commands, separated by "--", and
# the peak resident size (KiB) of that run, run in turn RUNS times so that
# both see the same load: "time1 mem1 time2 mem2".
measure_pair() {
  local first=() second=() seen=0
  for arg in "$@"; do
    if [ "$seen" = 0 ] && [ "$arg" = -- ]; then seen=1; continue; fi
    if [ "$seen" = 0 ]; then first+=("$arg"); else second+=("$arg"); fi
  done
  local bt1="" bm1="" bt2="" bm2="" t m out
  for _ in $(seq "$runs"); do
    out=$(once "${first[@]}") || return 1
    read -r t m <<<"$out"
    if [ -z "$bt1" ] || awk -v a="$t" -v b="$bt1" 'BEGIN { exit !(a < b) }'; then bt1=$t bm1=$m; fi
    out=$(once "${second[@]}") || return 1
    read -r t m <<<"$out"
    if [ -z "$bt2" ] || awk -v a="$t" -v b="$bt2" 'BEGIN { exit !(a < b) }'; then bt2=$t bm2=$m; fi
  done
  echo "$bt1 $bm1 $bt2 $bm2"
}

# generate SIZE ARCHIVE: the archive of that shape; sets materials and label.
generate() {
  local size=$1 args
  if [ "$size" = 2000L ]; then
    # 2,000 materials, 500 PNG 256x256, 20,000 ids in 200 entries, 200 connections.
    materials=2000
    args=(--materials 2000 --textures 500 --texture-size 256 --ids 20000 --id-entries 200 --connections 200)
    label="2000, 256x256 images"
  elif [ "$size" -ge 64000 ]; then
    # The large archives: 10 ids a material in entries of 100, one 64x64 PNG
    # per 160 materials, 200 connections; their trees together are more
    # than the default archive budget holds.
    materials=$size
    args=(--materials "$size" --textures $((size / 160)) --texture-size 64 --ids $((size * 10))
          --id-entries $((size / 10)) --connections 200)
    label="$size, PNG per 160"
  else
    materials=$size
    args=(--materials "$size" --textures $((size / 10)) --texture-size 64 --ids $((size * 10))
          --id-entries $((size / 10)) --connections $((size / 10)))
    label="$size"
  fi
  "$build/bin/generate_archive" "$2" "${args[@]}"
}

if [ -n "$sizes" ]; then
  printf '%-22s %10s %10s %7s %11s %11s %7s %14s\n' archive "zephmat s" "floor s" ratio "zephmat MiB" "floor MiB" ratio "ms / material"
fi
for size in $sizes; do
  archive="$work/bench-$size.zeph"
  generate "$size" "$archive"
  read -r zt zm ft fm < <(measure_pair "$build/bin/zephmat" "$archive" --extract-dir "$work/out" -- \
                                       "$build/bin/floor_import" "$archive" "$work/out")
  awk -v l="$label" -v zt="$zt" -v ft="$ft" -v zm="$zm" -v fm="$fm" -v n="$materials" 'BEGIN {
    printf "%-22s %10.2f %10.2f %7.2f %11.1f %11.1f %7.2f %14.3f\n", l, zt, ft, zt / ft, zm / 1024, fm / 1024, zm / fm, 1000 * zt / n
  }'
  rm -f "$archive"
done

# On J processors (taskset), against the floor on J threads.
par_sizes=${PAR_SIZES-16000}
cpus_list=${CPUS:-"0 0,1 0-3"}
if [ -n "$par_sizes" ]; then
  echo
  printf '%-22s %-10s %3s %10s %10s %7s %11s %11s %7s\n' archive processors J "zephmat s" "floor s" ratio "zephmat MiB" "floor MiB" ratio
fi
for size in $par_sizes; do
  archive="$work/bench-$size.zeph"
  generate "$size" "$archive"
  for cpus in $cpus_list; do
    j=$(taskset -c "$cpus" nproc)
    read -r zt zm ft fm < <(measure_pair taskset -c "$cpus" "$build/bin/zephmat" "$archive" --extract-dir "$work/out" -- \
                                         taskset -c "$cpus" "$build/bin/floor_import" "$archive" "$work/out" "$j")
    awk -v l="$label" -v c="$cpus" -v j="$j" -v zt="$zt" -v ft="$ft" -v zm="$zm" -v fm="$fm" 'BEGIN {
      printf "%-22s %-10s %3d %10.2f %10.2f %7.2f %11.1f %11.1f %7.2f\n", l, c, j, zt, ft, zt / ft, zm / 1024, fm / 1024, zm / fm
    }'
  done
  rm -f "$archive"
done
