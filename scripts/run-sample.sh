#!/usr/bin/env bash
# The main job: sets up, builds, and imports the sample archive with
# zephmat, showing what every material holds and why the failing element
# failed. Extra arguments go to zephmat show (for example a material key).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh >&2
cmake --preset default >&2
cmake --build --preset default >&2
exec build/default/bin/zephmat show build/default/examples/sample.zeph "$@"
