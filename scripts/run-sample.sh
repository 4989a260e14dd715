#!/usr/bin/env bash
# The main job: sets up, builds, and imports the sample archive with zephmat.
# Extra arguments go to zephmat (for example --json -).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh >&2
cmake --preset default >&2
cmake --build --preset default >&2
exec build/default/bin/zephmat build/default/examples/sample.zeph "$@"
