#!/usr/bin/env bash
# Builds the libFuzzer targets (clang 16, ASan+UBSan) and runs each for a bounded time on
# a working copy of its seed corpus. Usage: scripts/fuzz.sh [SECONDS] [TARGET...]
# SECONDS per target (default 60); JOBS limits the build (default: the core count).
# Exits non-zero when a target finds a crash, a hang, a leak or an out-of-memory; the
# reproducer is left in build/fuzz/artifacts/<target>/ (add it to fuzz/corpus/<name>/
# once fixed, so it stays a regression case).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
source scripts/jobs.sh
bash scripts/setup.sh
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$jobs"

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for b in build/fuzz/bin/fuzz_*; do targets+=("$(basename "$b")"); done
fi

export ASAN_SYMBOLIZER_PATH=${ASAN_SYMBOLIZER_PATH:-/usr/lib/llvm-16/bin/llvm-symbolizer}
export ASAN_OPTIONS="detect_leaks=1:allocator_may_return_null=1:${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:${UBSAN_OPTIONS:-}"
status=0
for target in "${targets[@]}"; do
  name=${target#fuzz_}
  work=build/fuzz/corpus/$name
  artifacts=build/fuzz/artifacts/$target
  mkdir -p "$work" "$artifacts"
  [ -d "fuzz/corpus/$name" ] && cp -r "fuzz/corpus/$name/." "$work/"
  echo "== $target (${seconds}s)"
  if ! build/fuzz/bin/"$target" "$work" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
       -malloc_limit_mb=1024 -max_len=65536 -print_final_stats=0 -artifact_prefix="$artifacts/" \
       >"$artifacts/log.txt" 2>&1; then
    echo "$target: FAILED (see $artifacts/log.txt)"
    grep -aE "ERROR|SUMMARY|terminate|what\(\)" "$artifacts/log.txt" | head -5 || true
    status=1
  else
    grep -aE "^#[0-9]+.*(DONE|pulse)" "$artifacts/log.txt" | tail -1 || true
  fi
done
exit $status
