#!/usr/bin/env bash
# The guide's quick start, run as written, by ctest: the commands of the code block that
# follows the marker "<!-- quick start: run by tests/sdk/GuideQuickStart.sh -->" in
# docs/guide.md are extracted and run, one bash script, with HOME a fresh folder and the
# working folder one whose build/release is the framework build BUILD_DIR (the guide has
# the reader build the release preset first; the test uses the build it runs in). The
# block's last command (zelk-dev) keeps running: once the game's log says "mygame: the
# game has control", the test stops it with SIGTERM and expects it to end by itself.
#   bash tests/sdk/GuideQuickStart.sh BUILD_DIR SOURCE_DIR
BUILD_DIR=$(realpath "$1")
SOURCE_DIR=$(realpath "$2")
source "$(dirname "$0")/sdk-lib.sh"

guide=$SOURCE_DIR/docs/guide.md
block=$(awk '/<!-- quick start: run by tests\/sdk\/GuideQuickStart.sh -->/ { marked = 1; next }
             marked && /^```/ { if (inside) exit; inside = 1; next }
             inside { print }' "$guide")
[ -n "$block" ] || fail "no quick start block in $guide"
echo "the guide's quick start:"
echo "$block"
grep -q "zelk-new" <<< "$block" && grep -q "zelk-dev" <<< "$block" || fail "the quick start lacks zelk-new or zelk-dev"

mkdir -p "$WORK/home" "$WORK/clone/build"
ln -s "$BUILD_DIR" "$WORK/clone/build/release"
printf 'set -euo pipefail\n%s\n' "$block" > "$WORK/quickstart.sh"
(cd "$WORK/clone" && HOME="$WORK/home" exec setsid bash "$WORK/quickstart.sh") > "$WORK/quickstart.out" 2>&1 &
script=$!
background+=("$script")

log=$WORK/home/games/mygame/build/run/data/zelk.log
wait_for "$WORK/quickstart.out" "zelk-dev: watching" 900 "$script"
wait_for "$log" "mygame: the game has control" 180 "$script"
wait_for "$log" "zelk-launcher: launch screen removed" 60 "$script"
# zelk-dev is the script's child; SIGTERM to the group ends it, the launcher and the server.
kill -TERM -- "-$script"
for _ in $(seq 150); do kill -0 "$script" 2>/dev/null || break; sleep 0.1; done
! kill -0 "$script" 2>/dev/null || fail "the quick start's zelk-dev did not end on SIGTERM"
echo "the guide's quick start ran: the game has control"
