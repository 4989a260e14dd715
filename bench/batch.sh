#!/usr/bin/env bash
# The batch benchmark: N copies of the 2,000-material archive (256x256
# textures), imported one after another (`zephmat ARCHIVE --json REPORT`
# each) and by `zephmat batch --jobs J`, each pinned to J processors with
# taskset, paired in one run: every round runs both, one after the other.
# Prints the speed-up (one after another / batch) of each J, and the
# batch's overhead per archive (batch --jobs 1 against one after another).
#
#   bash bench/batch.sh                 # 32 archives, J = 1, 2, 4, best of 3 rounds
#   COUNT=64 JOBS="4 8" RUNS=1 bash bench/batch.sh
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh >/dev/null

build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQOR_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target zephmat QORRmaImport generate_archive -- -j8 >/dev/null

count=${COUNT:-32}
jobs=${JOBS:-"1 2 4"}
runs=${RUNS:-3}
zephmat=$(realpath "$build/bin/zephmat")
work=$(mktemp -d "${TMPDIR:-/tmp}/qor-bench-batch.XXXXXX")
trap 'rm -rf "$work"' EXIT

mkdir "$work/in"
"$build/bin/generate_archive" "$work/archive.zeph" --materials 2000 --textures 500 --texture-size 256 \
  --ids 20000 --id-entries 200 --connections 200
for i in $(seq -w "$count"); do cp "$work/archive.zeph" "$work/in/a$i.zeph"; done
ls "$work"/in/*.zeph >"$work/list.txt"

# Wall time (s) of a command.
wall() {
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null 2>"$work/stderr" || {
    # A batch whose archives all imported exits 0.
    cat "$work/stderr" >&2
    return 1
  }
  end=$(date +%s.%N)
  awk -v s="$start" -v e="$end" 'BEGIN { printf "%.3f\n", e - s }'
}

# The same imports one after another, each with its report.
cat >"$work/one-by-one.sh" <<'END'
i=0
while read -r archive; do
  i=$((i + 1))
  "$1" "$archive" --json "$2/$i.json" >/dev/null
done <"$3"
END

printf '%-6s %-10s %14s %10s %9s %10s\n' jobs cpus "one by one s" "batch s" speed-up "J x 0.75"
for j in $jobs; do
  cpus="0-$((j - 1))"
  best=""
  best_seq=""
  best_batch=""
  for _ in $(seq "$runs"); do
    mkdir "$work/seq"
    s=$(wall taskset -c "$cpus" bash "$work/one-by-one.sh" "$zephmat" "$work/seq" "$work/list.txt")
    b=$(wall taskset -c "$cpus" "$zephmat" batch "$work/list.txt" --out "$work/out-$j" --jobs "$j" --no-bar)
    rm -rf "$work/out-$j" "$work/seq"
    ratio=$(awk -v s="$s" -v b="$b" 'BEGIN { printf "%.2f", s / b }')
    if [ -z "$best" ] || awk -v a="$ratio" -v b="$best" 'BEGIN { exit !(a > b) }'; then
      best=$ratio
      best_seq=$s
      best_batch=$b
    fi
  done
  printf '%-6s %-10s %14.2f %10.2f %9.2f %10.2f\n' "$j" "$cpus" "$best_seq" "$best_batch" "$best" \
    "$(awk -v j="$j" 'BEGIN { print 0.75 * j }')"
  if [ "$j" = 1 ]; then
    awk -v s="$best_seq" -v b="$best_batch" -v n="$count" \
      'BEGIN { printf "overhead per archive (batch --jobs 1 against one by one): %.1f ms\n", 1000 * (b - s) / n }'
  fi
done
