#!/usr/bin/env bash
# Soak and fault runs, on 127.0.0.1 only, each bounded by MINUTES (default 10).
#   bash scripts/soak.sh [MINUTES]
# Builds the optimised preset, runs each section in turn, prints its figures, and exits
# non-zero when any section found a fault. JOBS limits the build (default: the core count).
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
cmake --build --preset release -j "$jobs" --target zelk-soak-tcp

status=0

# TCP echo load: 200 clients on TcpSocketClient against an echo TcpSocketServer, every echo
# checked (sequence, checksum, payload), connections closed and reset at random from both
# sides, the resident size sampled each minute.
echo "== TCP echo soak (${minutes} min)"
build/release/bin/zelk-soak-tcp --minutes "$minutes" --clients 200 || status=1

# Further sections go here, each one bounded by $minutes, on 127.0.0.1 only, setting
# status=1 when it finds a fault:
#  - the downloader against nginx with connections cut at random points, and a cache
#    folder that fills up (a small size-limited folder, or an injected write failure);
#  - the launcher killed at random moments during a download and restarted until it
#    completes: no corrupt cache, no verified file downloaded again.

exit $status
