#!/usr/bin/env bash
# The main job, the whole demo: set-up, the release build of the launcher and the dev
# server, the demo's content (its hot-update modules built against the installed
# framework, signed with the build folder's development key and packed by zelk-pack:
# target demo_package), then scripts/demo.sh: zelk-devserver on a free port of 127.0.0.1
# and two launches on a fresh data folder (the first downloads the content, the second
# nothing), the server stopped at the end. Extra arguments go to the launcher. JOBS=N
# limits the parallel build jobs (default: the number of cores); ZELK_DEMO_DIR picks the
# work folder (default build/release/demo-run, data folder and log file below it).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/jobs.sh
bash scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$jobs" --target zelk-launcher zelk-devserver demo_package
exec bash scripts/demo.sh build/release/bin build/release/demo-package "${ZELK_DEMO_DIR:-build/release/demo-run}" "$@"
