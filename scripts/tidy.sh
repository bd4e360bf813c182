#!/usr/bin/env bash
# Static analysis: clang-tidy (Debian's clang-tidy-16, the fuzz preset's clang version)
# with the repository's .clang-tidy over every source of src/, apps/ and tools/ (headers
# through the sources that include them). Any finding fails. JOBS=N limits the parallel
# runs (default: the number of cores); extra arguments name files to check instead.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/jobs.sh
bash scripts/setup.sh
# The compile commands of the debug preset, and the one header the build generates
# (the interface fingerprint); nothing else is built.
cmake --preset debug >/dev/null
cmake --build --preset debug --target zelk_interface >/dev/null
if [ $# -gt 0 ]; then
  files=("$@")
else
  mapfile -t files < <(git ls-files 'src/*.cpp' 'apps/*.cpp' 'tools/*.cpp')
fi
log="$(mktemp)"
trap 'rm -f "$log"' EXIT
status=0
printf '%s\n' "${files[@]}" |
  xargs -P "$jobs" -n 4 clang-tidy-16 -p build/debug --quiet >"$log" 2>&1 || status=$?
findings="$(grep -c ': error: \|: warning: ' "$log" || true)"
if [ "$status" -ne 0 ] || [ "$findings" -ne 0 ]; then
  grep -A3 ': error: \|: warning: ' "$log" | head -200
  echo "tidy: $findings findings in ${#files[@]} files" >&2
  exit 1
fi
echo "tidy: ${#files[@]} files, no findings"
