#!/usr/bin/env bash
# Builds the ThreadSanitizer preset and runs the tests under it. With no arguments every
# test runs (the suite is clean under it); extra arguments go to ctest (e.g. -R Socket).
# JOBS limits the build and the test run (default: the core count).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/jobs.sh
bash scripts/setup.sh
cmake --preset tsan >/dev/null
cmake --build --preset tsan -j "$jobs"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/scripts/tsan.supp:${TSAN_OPTIONS:-}"
ctest --preset tsan -j "$jobs" "$@"
