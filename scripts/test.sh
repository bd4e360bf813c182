#!/usr/bin/env bash
# The test command: installs what the build needs, configures the sanitizer build,
# builds everything and runs every test. Exits non-zero on any failure. JOBS=N limits
# the parallel build and test jobs (default: the number of cores).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/jobs.sh
bash scripts/setup.sh
cmake --preset debug >/dev/null
cmake --build --preset debug -j "$jobs"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:${UBSAN_OPTIONS:-}"
ctest --preset debug -j "$jobs" "$@"
