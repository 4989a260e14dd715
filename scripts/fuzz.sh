#!/usr/bin/env bash
# Runs one fuzz target for a bounded time on its corpus:
#   scripts/fuzz.sh TARGET SECONDS [PRESET]
# TARGET: fuzz_archive, fuzz_xml_entry, fuzz_material_import or fuzz_image.
# PRESET: fuzz (AddressSanitizer + UBSan, the default) or fuzz-plain.
# Builds the target and its starting corpus first. Inputs that add coverage
# go to build/PRESET/corpus-work/KIND (the generated seeds stay as they are),
# crashes, leaks, timeouts (10 s) and inputs past 1 GiB to
# build/PRESET/artifacts/. Exits non-zero when anything was found.
set -euo pipefail
cd "$(dirname "$0")/.."

usage() {
  echo "usage: scripts/fuzz.sh TARGET SECONDS [fuzz|fuzz-plain]" >&2
  exit 2
}
[ $# -ge 2 ] || usage
target=$1
seconds=$2
preset=${3:-fuzz}
case "$seconds" in '' | *[!0-9]*) usage ;; esac
case "$preset" in fuzz | fuzz-plain) ;; *) usage ;; esac

dict=fuzz/archive.dict
case "$target" in
  fuzz_archive) kind=archive max_len=32768 ;;
  fuzz_xml_entry) kind=xml max_len=65536 ;;
  fuzz_material_import) kind=mat max_len=16384 ;;
  fuzz_image) kind=img max_len=65536 dict= ;;
  *) usage ;;
esac

cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" --parallel "${QOR_JOBS:-8}" --target "$target" fuzz_corpus >/dev/null

build=build/$preset
work=$build/corpus-work/$kind
mkdir -p "$work" "$build/artifacts"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
echo "fuzz: $target for ${seconds}s ($preset)"
log=$build/artifacts/$target.log
status=0
"$build/bin/$target" -max_total_time="$seconds" -max_len="$max_len" -rss_limit_mb=1024 -timeout=10 \
  ${dict:+-dict="$dict"} -artifact_prefix="$build/artifacts/$target-" -print_final_stats=1 \
  "$work" "$build/corpus/$kind" >"$log" 2>&1 || status=$?
grep -E "^#[0-9]+[[:space:]]+(INITED|DONE)|ERROR|SUMMARY|fuzz_archive:|number_of_executed_units" "$log" || true
if [ "$status" -ne 0 ]; then
  echo "fuzz: $target found something (exit $status); see $log" >&2
fi
exit "$status"
