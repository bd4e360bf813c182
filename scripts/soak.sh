#!/usr/bin/env bash
# Soak and fault runs, on 127.0.0.1 only, each section bounded by MINUTES (default 10).
#   bash scripts/soak.sh [MINUTES]
# Builds the optimised preset, runs each section in turn, prints its figures, and exits
# non-zero when any section found a fault. JOBS limits the build (default: the core count).
# Per section: TCP_MINUTES, DOWNLOAD_MINUTES and LAUNCH_MINUTES override MINUTES; SECTIONS
# picks which run (default "tcp download launch").
set -euo pipefail
cd "$(dirname "$0")/.."
minutes="${1:-10}"
if ! [[ "$minutes" =~ ^[0-9]+([.][0-9]+)?$ ]] || [[ "$minutes" =~ ^0+([.]0*)?$ ]]; then
  echo "usage: scripts/soak.sh [MINUTES]   (a positive number, default 10)" >&2
  exit 2
fi
source scripts/jobs.sh
bash scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$jobs" --target zelk-soak-tcp zelk-soak-download zelk-soak-launch \
  zelk-launcher zelk-devserver zelk-pack demo_package

sections="${SECTIONS:-tcp download launch}"
for minutes_of in "${TCP_MINUTES:-}" "${DOWNLOAD_MINUTES:-}" "${LAUNCH_MINUTES:-}"; do
  if [[ -n "$minutes_of" ]] && ! [[ "$minutes_of" =~ ^[0-9]+([.][0-9]+)?$ ]]; then
    echo "scripts/soak.sh: TCP_MINUTES, DOWNLOAD_MINUTES and LAUNCH_MINUTES are positive numbers" >&2
    exit 2
  fi
done
status=0

# TCP echo load: 200 clients on TcpSocketClient against an echo TcpSocketServer, every echo
# checked (sequence, checksum, payload), connections closed and reset at random from both
# sides, the resident size sampled each minute.
if [[ " $sections " == *" tcp "* ]]; then
  echo "== TCP echo soak (${TCP_MINUTES:-$minutes} min)"
  build/release/bin/zelk-soak-tcp --minutes "${TCP_MINUTES:-$minutes}" --clients 200 || status=1
fi

# Package downloads: a few hundred files packed into versions that change between runs,
# served by nginx behind a relay cutting connections at random byte offsets, updated again
# and again into a cache that at times sits on a small tmpfs (mounted in the program's own
# mount namespace; without root, writes past an RLIMIT_FSIZE fail instead) whose room runs
# out before or during the download. Every run is checked (see zelk-soak-download --help).
if [[ " $sections " == *" download "* ]]; then
  echo "== Package download soak (${DOWNLOAD_MINUTES:-$minutes} min)"
  build/release/bin/zelk-soak-download --minutes "${DOWNLOAD_MINUTES:-$minutes}" || status=1
fi

# The launcher killed mid-download: the demo's content grown to a few dozen bundles, served
# slowly by zelk-devserver; the real zelk-launcher killed at random moments (SIGKILL or
# SIGTERM, mostly while it downloads) and started again until a launch completes, then a new
# version published. The cache is checked after every launch: nothing corrupt, no verified
# file downloaded again, the previous version usable until the new one is active, the
# completed content byte for byte the published (see zelk-soak-launch --help).
if [[ " $sections " == *" launch "* ]]; then
  echo "== Launcher kill soak (${LAUNCH_MINUTES:-$minutes} min)"
  build/release/bin/zelk-soak-launch --minutes "${LAUNCH_MINUTES:-$minutes}" || status=1
fi

exit $status
