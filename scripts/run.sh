#!/usr/bin/env bash
# The main job: builds the launcher and the dev server, starts the dev server on
# 127.0.0.1 with the demo's remote configuration, runs the demo launch on a fresh data
# folder (extra arguments go to the launcher), then stops the server. JOBS=N limits the
# parallel build jobs (default: the number of cores).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/jobs.sh
bash scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$jobs" --target zelk-launcher zelk-devserver
bin=build/release/bin
data="${ZELK_DEMO_DATA:-build/release/demo-data}"
rm -rf "$data"
"$bin/zelk-devserver" --config demo/remote-config.json --build-settings "$bin/data/BuildSettings.json" &
server=$!
trap 'kill "$server" 2>/dev/null; wait "$server" 2>/dev/null || true' EXIT
for _ in $(seq 100); do
  kill -0 "$server" 2>/dev/null || break
  curl -sf http://127.0.0.1:18787/time >/dev/null && break
  sleep 0.1
done
status=0
"$bin/zelk-launcher" --data-path "$data" "$@" || status=$?
exit $status
