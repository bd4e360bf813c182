#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the benchmarks need.
# Idempotent: prints nothing and touches nothing when all packages are present.
# --bench also installs what only scripts/bench.sh compares against: casync, zsync and
# zchunk, the chunking tools the delta-update content sequence is measured beside.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config git clang-format
  nlohmann-json3-dev libcurl4-openssl-dev libssl-dev openssl libasio-dev
  libzip-dev zip unzip libfmt-dev libicu-dev libcpp-httplib-dev
  libgtest-dev libgmock-dev libbenchmark-dev curl python3 tmux doxygen
  clang-16 libclang-rt-16-dev llvm-16 clang-tidy-16 nginx
  libsdl2-dev libsdl2-ttf-dev libsdl2-image-dev xvfb
  libfccp-dev libcsv-dev libprotobuf-dev protobuf-compiler libflatbuffers-dev flatbuffers-compiler
)

[ "${1:-}" = --bench ] && PACKAGES+=(casync zsync zchunk)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "setup: installing ${missing[*]}"
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
