#!/usr/bin/env bash
# The project's test command: installs what is missing, builds both presets
# and runs every test of each, builds the ThreadSanitizer preset's tests
# and runs the archive importer's and the host's (the work ahead's threads
# are there), then fuzzes each fuzz target for a few
# seconds on its corpus (sanitizer build) and builds the fuzz tree without
# sanitizers as well. Exits non-zero on the first failure. QOR_JOBS sets
# how many compile and test jobs run at once (default 8).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${QOR_JOBS:-8}
if ! [[ "$jobs" =~ ^[1-9][0-9]*$ ]]; then
  echo "test.sh: QOR_JOBS must be a positive number, not \"$jobs\"" >&2
  exit 2
fi
bash scripts/setup.sh
passed=0
failed=0
for preset in default asan tsan; do
  echo "== $preset =="
  cmake --preset "$preset"
  cmake --build --preset "$preset" --parallel "$jobs"
  log="build/$preset/ctest-summary.log"
  ctest --preset "$preset" --parallel "$jobs" | tee "$log"
  # "100% tests passed, 0 tests failed out of 805"
  if line=$(grep -E 'tests failed out of [0-9]+' "$log" | tail -n 1); then
    out_of=${line##* }
    failures=$(sed -E 's/.* ([0-9]+) tests failed.*/\1/' <<<"$line")
    passed=$((passed + out_of - failures))
    failed=$((failed + failures))
  fi
done
echo "== fuzz =="
for target in fuzz_archive fuzz_xml_entry fuzz_material_import fuzz_image; do
  bash scripts/fuzz.sh "$target" "${QOR_FUZZ_SECONDS:-5}"
done
echo "== fuzz-plain =="
# The fuzz tree builds without sanitizers too (the long campaigns use it).
cmake --preset fuzz-plain >/dev/null
cmake --build --preset fuzz-plain --parallel "$jobs"
# One closing line for the presets' tests.
echo "tests: $passed passed, $failed failed"
