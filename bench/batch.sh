#!/usr/bin/env bash
# The batch benchmark: N copies of the 2,000-material archive (256x256
# textures), imported one after another (`zephmat ARCHIVE --json REPORT`
# each) and by `zephmat batch --jobs J`, each pinned to J processors with
# taskset, paired in one run: every round runs both, one after the other.
# Prints the speed-up (one after another / batch) of each J, and what the
# batch adds per archive, in wall time (times J) and in processor time;
# then the same for COUNT archives of 20 materials with --jobs 1, where the
# batch's own cost per archive is not lost among the imports'.
#
#   bash bench/batch.sh                 # 32 archives, J = 1, 2, 4, best of 3 rounds
#   COUNT=64 JOBS="4 8" RUNS=1 bash bench/batch.sh
#   NICE=-10 bash bench/batch.sh        # as root: both sides ahead of the machine's other load
set -euo pipefail
cd "$(dirname "$0")/.."

# With the kernel's automatic task groups, nice counts only inside a
# session's group, and every session's group gets the same share of the
# processors: on a busy machine both sides then get a share, not J
# processors. NICE runs the benchmark in a session of its own whose group
# has that nice value (negative values need root).
if [ -n "${NICE:-}" ] && [ -z "${QOR_BENCH_SESSION:-}" ] && [ -e /proc/self/autogroup ]; then
  exec env QOR_BENCH_SESSION=1 setsid --wait bash -c 'echo "$NICE" >/proc/self/autogroup && exec bash "$0"' "$0"
fi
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

# Wall time and processor time (user + system of the whole process tree),
# in seconds, of a command.
measure() {
  /usr/bin/time -f "%e %U %S" -o "$work/time" "$@" >/dev/null 2>"$work/stderr" || {
    # A batch whose archives all imported exits 0.
    cat "$work/stderr" >&2
    return 1
  }
  awk '{ printf "%.3f %.3f\n", $1, $2 + $3 }' "$work/time"
}

# The same imports one after another, each with its report.
cat >"$work/one-by-one.sh" <<'END'
i=0
while read -r archive; do
  i=$((i + 1))
  "$1" "$archive" --json "$2/$i.json" >/dev/null
done <"$3"
END

# The machine's other load slows the wall times of both alike only when it
# is light; the processor times say what the batch itself adds.
printf '%-5s %-6s %13s %9s %9s %9s %12s %12s\n' jobs cpus "one by one s" "batch s" speed-up "J x 0.75" \
  "cpu 1by1 s" "cpu batch s"
for j in $jobs; do
  cpus="0-$((j - 1))"
  best=""
  for _ in $(seq "$runs"); do
    mkdir "$work/seq"
    read -r s sc < <(measure taskset -c "$cpus" bash "$work/one-by-one.sh" "$zephmat" "$work/seq" "$work/list.txt")
    read -r b bc < <(measure taskset -c "$cpus" "$zephmat" batch "$work/list.txt" --out "$work/out-$j" --jobs "$j" --no-bar)
    rm -rf "$work/out-$j" "$work/seq"
    ratio=$(awk -v s="$s" -v b="$b" 'BEGIN { printf "%.2f", s / b }')
    if [ -z "$best" ] || awk -v a="$ratio" -v b="$best" 'BEGIN { exit !(a > b) }'; then
      best=$ratio best_seq=$s best_batch=$b best_seq_cpu=$sc best_batch_cpu=$bc
    fi
  done
  printf '%-5s %-6s %13.2f %9.2f %9.2f %9.2f %12.2f %12.2f\n' "$j" "$cpus" "$best_seq" "$best_batch" "$best" \
    "$(awk -v j="$j" 'BEGIN { print 0.75 * j }')" "$best_seq_cpu" "$best_batch_cpu"
  awk -v s="$best_seq" -v b="$best_batch" -v sc="$best_seq_cpu" -v bc="$best_batch_cpu" -v n="$count" -v j="$j" 'BEGIN {
    printf "      per archive: batch wall x jobs - one by one %.1f ms, processor time %.1f ms\n", 1000 * (b * j - s) / n, 1000 * (bc - sc) / n
  }'
done

# The batch's own cost per archive: small archives, --jobs 1.
mkdir "$work/small"
"$build/bin/generate_archive" "$work/small.zeph" --materials 20 --textures 2 --texture-size 16 \
  --ids 200 --id-entries 2 --connections 2
for i in $(seq -w "$count"); do cp "$work/small.zeph" "$work/small/s$i.zeph"; done
ls "$work"/small/*.zeph >"$work/small.txt"
mkdir "$work/seq"
read -r s sc < <(measure taskset -c 0 bash "$work/one-by-one.sh" "$zephmat" "$work/seq" "$work/small.txt")
read -r b bc < <(measure taskset -c 0 "$zephmat" batch "$work/small.txt" --out "$work/out-small" --jobs 1 --no-bar)
awk -v s="$s" -v b="$b" -v sc="$sc" -v bc="$bc" -v n="$count" 'BEGIN {
  printf "%s archives of 20 materials, one processor: one by one %.2f s, batch %.2f s: %.1f ms wall and %.1f ms processor time per archive\n", n, s, b, 1000 * (b - s) / n, 1000 * (bc - sc) / n
}'
