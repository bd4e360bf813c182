#!/usr/bin/env bash
# The demo launch on a built tree: starts zelk-devserver on a free port of 127.0.0.1
# (gateway, the packed content, log uploads, server time), runs zelk-launcher twice on a
# fresh data folder (the first launch downloads the content, the second finds it all
# verified in the cache), then stops the server. Exits non-zero when a launch fails, the
# first one downloads nothing, the second one downloads anything, the hot-update game
# did not take control and remove the launch screen, or its log upload did not reach the
# server.
#
#   bash scripts/demo.sh BIN_DIR PACKAGE_DIR WORK_DIR [launcher arguments...]
#
# BIN_DIR holds zelk-launcher, zelk-devserver and the built-in files folder data/;
# PACKAGE_DIR is the packed content (the target demo_package); WORK_DIR is emptied and
# receives the built-in files pointed at the server, the server's configuration, the
# uploads and the data folder data/ (log file data/zelk.log).
set -euo pipefail
if [ $# -lt 3 ]; then
  echo "usage: bash scripts/demo.sh BIN_DIR PACKAGE_DIR WORK_DIR [launcher arguments...]" >&2
  exit 2
fi
bin=$1 package=$2 work=$3
shift 3
root="$(cd "$(dirname "$0")/.." && pwd)"
[ -f "$package/DefaultPackage.version" ] || { echo "no packed content in $package (build the target demo_package)" >&2; exit 1; }

rm -rf "$work"
mkdir -p "$work"
cp -r "$bin/data" "$work/builtin"
echo '{}' > "$work/remote-config.json"
"$bin/zelk-devserver" --port 0 --config "$work/remote-config.json" \
  --build-settings "$work/builtin/BuildSettings.json" --content "$package" --uploads "$work/uploads" \
  > "$work/devserver.out" &
server=$!
trap 'kill "$server" 2>/dev/null; wait "$server" 2>/dev/null || true' EXIT
port=""
for _ in $(seq 100); do
  port=$(sed -n 's|^listening on http://127\.0\.0\.1:\([0-9]*\).*|\1|p' "$work/devserver.out" 2>/dev/null || true)
  [ -n "$port" ] && break
  kill -0 "$server" 2>/dev/null || break
  sleep 0.1
done
[ -n "$port" ] || { echo "zelk-devserver did not start" >&2; exit 1; }
# The demo's addresses name the default port 18787; this run's server has its own.
sed "s/127\.0\.0\.1:18787/127.0.0.1:$port/g" "$root/demo/remote-config.json" > "$work/remote-config.json"
sed -i "s/127\.0\.0\.1:18787/127.0.0.1:$port/g" "$work/builtin/BuildSettings.json"
echo "zelk-devserver on http://127.0.0.1:$port (content: $package)"

log="$work/data/zelk.log"
# What the launch just made wrote into the log file: the records after its last "Reopen Game".
this_run() { awk '/Reopen Game/ { n = 0; delete l } { l[++n] = $0 } END { for (i = 1; i <= n; ++i) print l[i] }' "$log"; }
launch() {
  local name=$1 status=0
  shift
  echo "== $name launch"
  "$bin/zelk-launcher" --data-path "$work/data" --builtin-path "$work/builtin" "$@" || status=$?
  if [ "$status" -ne 0 ]; then
    echo "$name launch: zelk-launcher exited with $status (log: $log)" >&2
    exit "$status"
  fi
  local run need
  run=$(this_run)
  need=$(sed -n 's/.*Updater(DefaultPackage) Need download: \([0-9]*\), file count: \([0-9]*\).*/\1 \2/p' <<< "$run" | tail -1)
  for line in "Hotfix: the game has control" "zelk-launcher: launch screen removed" "Upload Log result: 200" \
      "Hotfix: demo time is up"; do
    grep -qF "$line" <<< "$run" || { echo "$name launch: no \"$line\" in $log" >&2; exit 1; }
  done
  downloaded_bytes=${need% *} downloaded_files=${need#* }
  [ -n "$need" ] || { echo "$name launch: no content update in $log" >&2; exit 1; }
  echo "$name launch: downloaded $downloaded_files files ($downloaded_bytes bytes); the hot-update game ran"
}
launch first "$@"
[ "$downloaded_files" -gt 0 ] || { echo "first launch: nothing downloaded on a fresh data folder" >&2; exit 1; }
launch second "$@"
[ "$downloaded_files" -eq 0 ] || { echo "second launch: downloaded again" >&2; exit 1; }
uploads=$(find "$work/uploads" -name 'upload-*' 2>/dev/null | wc -l)
[ "$uploads" -eq 2 ] || { echo "the dev server stored $uploads log uploads, not one a launch" >&2; exit 1; }
echo "the dev server stored the game's log upload of each launch"
echo "demo done: log $log"
