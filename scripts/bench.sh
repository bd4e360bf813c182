#!/usr/bin/env bash
# Builds the optimised benchmarks and runs every one, then prints the report: each
# figure of bench/targets.tsv beside the baseline it is measured against in the same run,
# with their ratio and its target. Each binary's results are kept as JSON in
# build/release/bench/<binary>.json. Extra arguments go to every benchmark binary.
# JOBS=N limits the parallel build jobs (default: the number of cores).
# ZELK_BENCH_PAIRS=N (at least 5, the default) sets the paired fresh-process runs of
# bench_apps_launcher; ZELK_BENCH_SKIP_GIB=1 leaves out its 1 GiB download (about 15 s).
#
# Then the delta updates of a generated content sequence (scripts/delta_sequence.py, about
# 300 MiB in 17 bundles, five steps) from nginx on 127.0.0.1, against whole-bundle updates
# and casync, zsync and zchunk (installed by scripts/setup.sh --bench), on loopback and through
# a 20 Mbit/s + 40 ms relay, and the client's peak memory on a 1 GiB bundle; it prints its
# own tables (figure, baseline, ratio, target, met) and keeps its figures in
# build/release/bench/delta_sequence.json. About ten minutes; ZELK_BENCH_SKIP_DELTA=1 leaves
# it out.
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

if [ "${ZELK_BENCH_SKIP_DELTA:-0}" != 1 ]; then
  echo
  echo "== delta updates of a content sequence (scripts/delta_sequence.py; ratio = ours / baseline)"
  bash scripts/setup.sh --bench
  python3 scripts/delta_sequence.py --scale full --peers --shaped --repeat 3 --rss-gib 1 \
    --pack build/release/bin/zelk-pack --client build/release/bin/zelk-delta-client \
    --json "$results/delta_sequence.json" || status=1
fi
exit $status
