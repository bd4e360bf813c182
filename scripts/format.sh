#!/usr/bin/env bash
# Formats every C++ source the repository tracks with its .clang-format (clang-format 14,
# Debian's default), or with --check only reports the files that are not formatted and
# fails (CI runs the check).
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files '*.cpp' '*.h' '*.hpp' '*.cc')
if [ "${1:-}" = "--check" ]; then
  clang-format --dry-run --Werror "${files[@]}"
  echo "format: ${#files[@]} files formatted"
else
  clang-format -i "${files[@]}"
fi
