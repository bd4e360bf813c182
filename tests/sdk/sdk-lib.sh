# Shared by the SDK tests (sourced): a work folder outside the source tree, the install
# of the framework build into a fresh prefix there, and waiting for log lines, each
# bounded in time. The caller sets BUILD_DIR (the framework build) before sourcing.
set -euo pipefail

fail() { echo "FAIL: $*" >&2; exit 1; }

# A fresh work folder below the system's temporary folder, removed at exit unless
# ZELK_KEEP_SDK_TEST is set. Each process in `background` (started with setsid, so that
# its pid is its process group) is asked to stop at exit, and its group killed after 15 s.
WORK=$(mktemp -d "${TMPDIR:-/tmp}/zelk-sdk-test.XXXXXX")
background=()
cleanup() {
  local pid
  for pid in "${background[@]}"; do
    kill -TERM "$pid" 2>/dev/null || true
  done
  for pid in "${background[@]}"; do
    for _ in $(seq 150); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL -- "-$pid" 2>/dev/null || true
  done
  if [ -z "${ZELK_KEEP_SDK_TEST:-}" ]; then rm -rf "$WORK"; else echo "kept $WORK"; fi
}
trap cleanup EXIT
# No window, no desktop URL opener: the launcher draws plain lines.
unset DISPLAY WAYLAND_DISPLAY
export ZELK_NO_URL_OPENER=1
# Builds of the framework's libraries carry the sanitizers; the game's modules do not.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0}"

# install_sdk PREFIX: the framework build installed into PREFIX, checked for what a team needs.
install_sdk() {
  local prefix=$1
  cmake --install "$BUILD_DIR" --prefix "$prefix" > "$WORK/install.log" 2>&1 || { cat "$WORK/install.log"; fail "cmake --install"; }
  local missing=""
  for file in bin/zelk-launcher bin/zelk-pack bin/zelk-devserver bin/zelk-new bin/zelk-dev \
      lib/libzelk_client.so lib/libzelk_window.so include/zelk/client/Engine.h \
      lib/cmake/zelk/zelkConfig.cmake lib/cmake/zelk/zelkToolTargets.cmake lib/cmake/zelk/ZelkPackage.cmake \
      share/zelk/engine/Engine/Fonts/NotoSansSC-Subset.otf share/zelk/engine/Engine/Launch/LaunchScreen.template \
      share/zelk/template/CMakeLists.txt share/zelk/template/builtin/Resources/Launch.scene; do
    [ -e "$prefix/$file" ] || missing+=" $file"
  done
  [ -z "$missing" ] || fail "the install into $prefix lacks:$missing"
}

# wait_for FILE TEXT SECONDS [PID]: until FILE holds the fixed string TEXT; fails after
# SECONDS, or when PID ends first.
wait_for() {
  local file=$1 text=$2 seconds=$3 pid=${4:-}
  local deadline=$((SECONDS + seconds))
  while [ $SECONDS -lt $deadline ]; do
    grep -qF -- "$text" "$file" 2>/dev/null && return 0
    if [ -n "$pid" ] && ! kill -0 "$pid" 2>/dev/null; then
      grep -qF -- "$text" "$file" 2>/dev/null && return 0
      tail -40 "$file" 2>/dev/null || true
      fail "\"$text\" not in $file: the process ended first"
    fi
    sleep 0.2
  done
  tail -40 "$file" 2>/dev/null || true
  fail "\"$text\" not in $file within $seconds s"
}

# The lines a launch wrote: the log file's records after its last "Reopen Game".
last_launch() { awk '/Reopen Game/ { n = 0; delete l } { l[++n] = $0 } END { for (i = 1; i <= n; ++i) print l[i] }' "$1"; }
