#!/usr/bin/env bash
# The development command, run by ctest: installs the framework build BUILD_DIR into a
# fresh prefix, writes a project with zelk-new and starts `zelk-dev -- --headless` in it.
# Once the game has control, changes a source file (the rules module's text) and then a
# CSV cell (content/Config/Levels.csv), and for each sees zelk-dev publish a new version
# to its running server, print what it costs a player, relaunch, and the relaunched game
# get that version from the server and run the change; then undoes the CSV change, which
# must be a newer version again.
#   bash tests/sdk/DevCommand.sh BUILD_DIR
BUILD_DIR=$(realpath "$1")
source "$(dirname "$0")/sdk-lib.sh"

prefix=$WORK/prefix
install_sdk "$prefix"
project=$WORK/games/meadow
"$prefix/bin/zelk-new" "$project" --name Meadow > /dev/null || fail "zelk-new"
out=$WORK/dev.out
(cd "$project" && exec setsid "$prefix/bin/zelk-dev" --interval 0.3 -- --headless) > "$out" 2>&1 &
dev=$!
background+=("$dev")
log=$project/build/run/data/zelk.log

wait_for "$out" "zelk-dev: watching" 600 "$dev"
wait_for "$log" "Meadow: the game has control" 120 "$dev"
wait_for "$log" "Meadow: level 1 is Meadow (100 points)" 60 "$dev"
grep -qF "Meadow: rules version 1 loaded" "$log" || fail "the first launch did not run the rules module"
v1=$(cat "$project/build/package/DefaultPackage.version")
grep -qF "zelk-dev: version $v1 served" "$out" || fail "zelk-dev did not say which version it serves"

# change N FILE SED TEXT: edits FILE (below the project) with SED; zelk-dev must see the
# change, publish a new version with what it costs a player, and launch N must get that
# version from the server, download it and show TEXT in its part of the game's log.
previous=$v1
change() {
  local n=$1 file=$2 edit=$3 text=$4 version
  sed -i "$edit" "$project/$file"
  wait_for "$out" "zelk-dev: changed: $file" 60 "$dev"
  wait_for "$out" "zelk-dev: launch $n: " 600 "$dev"
  version=$(cat "$project/build/package/DefaultPackage.version")
  [ "$version" != "$previous" ] || fail "the change of $file gave no new version"
  [ "$(grep -cF "version $version " "$out")" -eq 1 ] || fail "the version name $version was used before"
  # One bundle new: the changed module's own, or the changed table's (bundles.rules).
  grep -F "zelk-dev: new version $version " "$out" | grep -qE ": 1 of [0-9]+ bundles new, [0-9]+ bytes for a player" ||
    fail "zelk-dev did not announce version $version with one new bundle and what it costs a player"
  wait_for "$out" "zelk-dev: launch $n: the server's version of DefaultPackage is $version" 120 "$dev"
  wait_for "$out" "zelk-dev: launch $n: downloaded " 120 "$dev"
  # In the records of the newest launch (the log file holds every launch's).
  local deadline=$((SECONDS + 120))
  until [ "$(grep -c "Reopen Game" "$log")" -ge "$n" ] && last_launch "$log" | grep -qF -- "$text"; do
    [ $SECONDS -lt $deadline ] || { last_launch "$log" | tail -20; fail "launch $n: no \"$text\""; }
    kill -0 "$dev" 2>/dev/null || fail "zelk-dev ended"
    sleep 0.2
  done
  previous=$version
  echo "version $version served and reached by launch $n: $text"
}
# A source file (the rules module's text), then a CSV cell (the first level's name).
change 2 src/Rules/Rules.cpp 's/rules version 1 loaded/rules version 2 loaded/' "Meadow: rules version 2 loaded"
change 3 content/Config/Levels.csv 's/^1,Meadow,100$/1,Valley,100/' "Meadow: level 1 is Valley (100 points)"
# An undone edit: the inputs of version 2 again, published under a name of its own with
# a higher sequence (a client that has version 3 refuses an older manifest, and a CDN
# keeps version 2's manifest as it was).
change 4 content/Config/Levels.csv 's/^1,Valley,100$/1,Meadow,100/' "Meadow: level 1 is Meadow (100 points)"

[ "$(grep -c "Meadow: the game has control" "$log")" -ge 4 ] || fail "the game did not get control four times"
echo "the development command published and relaunched every change"
