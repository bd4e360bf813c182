#!/usr/bin/env bash
# The main job: builds zelk-launcher and runs it: for now a short demo of the framework
# (48 frames of events, timers and tasks), not yet the launch. Arguments go to the
# launcher (`--data-path DIR`). JOBS=N limits the parallel build jobs (default: the
# number of cores).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/jobs.sh
bash scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$jobs" --target zelk-launcher
exec build/release/bin/zelk-launcher "$@"
