#!/usr/bin/env bash
# Builds the optimised benchmarks and runs every one. Each benchmark binary measures its
# figure beside a baseline in the same run; the ratio is what the numbers mean.
# JOBS=N limits the parallel build jobs (default: the number of cores).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/jobs.sh
bash scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$jobs"
status=0
for b in build/release/bin/bench_*; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  "$b" --benchmark_counters_tabular=true "$@" || status=1
done
exit $status
