#!/usr/bin/env bash
# The main job: builds the launcher and runs the demo launch end to end on its
# embedded default configuration.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)" --target zelk-launcher
exec build/release/bin/zelk-launcher "$@"
