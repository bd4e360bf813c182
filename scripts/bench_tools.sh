#!/usr/bin/env bash
# Installs the Debian packages only the benchmarks compare against (scripts/bench.sh calls
# it; the build, the tests and CI do not need them): casync, zsync and zchunk, the chunking
# tools the delta-update content sequence is measured beside (scripts/delta_sequence.py).
# Idempotent: prints nothing and touches nothing when all packages are present.
set -euo pipefail

PACKAGES=(casync zsync zchunk)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "bench_tools: installing ${missing[*]}"
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
