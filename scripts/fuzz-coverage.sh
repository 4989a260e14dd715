#!/usr/bin/env bash
# Lines of the import code that a fuzz corpus reaches:
#   scripts/fuzz-coverage.sh TARGET CORPUS_DIR...
# Builds the fuzz-coverage preset, replays every input of the folders
# through TARGET once and prints llvm-cov's report for services/,
# component/ and platform/{archive,system,visualization}.
set -euo pipefail
cd "$(dirname "$0")/.."
[ $# -ge 2 ] || { echo "usage: scripts/fuzz-coverage.sh TARGET CORPUS_DIR..." >&2; exit 2; }
target=$1
shift
cmake --preset fuzz-coverage >/dev/null
cmake --build --preset fuzz-coverage --parallel "${QOR_JOBS:-8}" --target "$target" fuzz_corpus >/dev/null
build=build/fuzz-coverage
profiles=$build/profiles/$target
rm -rf "$profiles"
mkdir -p "$profiles"
LLVM_PROFILE_FILE="$profiles/%p.profraw" "$build/bin/$target" -runs=0 -rss_limit_mb=2048 -timeout=20 "$@" \
  >"$profiles/replay.log" 2>&1
grep -E "^Done|DONE" "$profiles/replay.log" || true
llvm-profdata merge -sparse "$profiles"/*.profraw -o "$profiles/merged.profdata"
llvm-cov report "$build/lib/libQORRmaImport.so" -object "$build/lib/libQORPlatform.so" \
  -instr-profile="$profiles/merged.profdata" services component platform/archive platform/system platform/visualization
