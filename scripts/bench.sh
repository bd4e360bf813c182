#!/usr/bin/env bash
# Builds the optimised benchmarks and runs every one, then prints the report: each
# figure of bench/targets.tsv beside the baseline it is measured against in the same run,
# with their ratio and its target. Each binary's results are kept as JSON in
# build/release/bench/<binary>.json. Extra arguments go to every benchmark binary.
# JOBS=N limits the parallel build jobs (default: the number of cores).
# ZELK_BENCH_PAIRS=N (at least 5, the default) sets the paired fresh-process runs of
# bench_apps_launcher; ZELK_BENCH_SKIP_GIB=1 leaves out its 1 GiB download (about 15 s).
#
# Exits non-zero when a benchmark binary fails or when a figure of the targets did not
# run (a missed target only shows as "no" in the table).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/jobs.sh
bash scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$jobs"
results=build/release/bench
mkdir -p "$results"
rm -f "$results"/*.json
status=0
for b in build/release/bin/bench_*; do
  [ -x "$b" ] || continue
  name=$(basename "$b")
  echo "== $name"
  "$b" --benchmark_counters_tabular=true --benchmark_out="$results/$name.json" --benchmark_out_format=json "$@" ||
    status=1
done
echo
echo "== report (ratio = ours / baseline)"
python3 scripts/bench_report.py --results "$results" --targets bench/targets.tsv || status=1
exit $status
