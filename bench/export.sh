#!/usr/bin/env bash
# Export and preview against the import they build on, paired: for each
# archive shape, the import (zephmat ARCHIVE), export to .glb and to .gltf
# and preview run one after another, RUNS rounds, and the best wall time and
# the peak resident size of that run are shown with their ratios to the
# import's. The shapes are those of bench/run.sh.
#
#   bash bench/export.sh                 # 2,000 and 16,000 materials
#   SIZES="2000" RUNS=5 bash bench/export.sh
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh >/dev/null

build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQOR_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target zephmat QORRmaImport generate_archive preview_page -- -j8 >/dev/null

runs=${RUNS:-3}
sizes=${SIZES:-"2000 16000"}
work=$(mktemp -d "${TMPDIR:-/tmp}/qor-bench-export.XXXXXX")
trap 'rm -rf "$work"' EXIT
zephmat="$build/bin/zephmat"

# One run: wall time (s) and peak resident size (KiB).
once() {
  rm -rf "$work/out" && mkdir "$work/out"
  /usr/bin/time -f "%e %M" -o "$work/time" "$@" >/dev/null 2>"$work/stderr" || {
    cat "$work/stderr" >&2
    return 1
  }
  cat "$work/time"
}

printf '%-8s %-8s %9s %9s %7s %11s %11s %7s\n' materials command "s" "import s" ratio "MiB" "import MiB" ratio
for size in $sizes; do
  archive="$work/bench-$size.zeph"
  "$build/bin/generate_archive" "$archive" --materials "$size" --textures $((size / 10)) --texture-size 64 \
    --ids $((size * 10)) --id-entries $((size / 10)) --connections $((size / 10))
  declare -A best_time=() best_mem=()
  for _ in $(seq "$runs"); do
    # The same order every round, so that each command meets the same
    # state of the caches as the import before it.
    for command in import export-glb export-gltf preview; do
      case $command in
        import) args=("$archive") ;;
        export-glb) args=(export "$archive" --gltf "$work/out/scene.glb") ;;
        export-gltf) args=(export "$archive" --gltf "$work/out/scene.gltf") ;;
        preview) args=(preview "$archive" --out "$work/out/page") ;;
      esac
      read -r t m < <(once "$zephmat" "${args[@]}")
      if [ -z "${best_time[$command]:-}" ] || awk -v a="$t" -v b="${best_time[$command]}" 'BEGIN { exit !(a < b) }'; then
        best_time[$command]=$t
        best_mem[$command]=$m
      fi
    done
  done
  for command in import export-glb export-gltf preview; do
    awk -v n="$size" -v c="$command" -v t="${best_time[$command]}" -v it="${best_time[import]}" \
        -v m="${best_mem[$command]}" -v im="${best_mem[import]}" 'BEGIN {
      printf "%-8s %-8s %9.2f %9.2f %7.2f %11.1f %11.1f %7.2f\n", n, c, t, it, t / it, m / 1024, im / 1024, m / im
    }'
  done
  unset best_time best_mem
  rm -f "$archive"
done
