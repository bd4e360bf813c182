#!/usr/bin/env bash
# A game team's path through the installed SDK, run by ctest: installs the framework
# build BUILD_DIR into a fresh prefix, writes a project with zelk-new outside the source
# tree, builds it with only that prefix on CMAKE_PREFIX_PATH (modules, signed content
# package, built-in files), serves and launches it with its run target until the game
# has control; then changes one module and shows that the next launch downloads only that
# module's own bundle and runs the new code.
#   bash tests/sdk/GameFromTemplate.sh BUILD_DIR
BUILD_DIR=$(realpath "$1")
source "$(dirname "$0")/sdk-lib.sh"

prefix=$WORK/prefix
install_sdk "$prefix"
"$prefix/bin/zelk-new" "$WORK/games/orchard" --name Orchard > "$WORK/new.out" || fail "zelk-new"
project=$WORK/games/orchard
# The game ends by itself two seconds after it has control (the template keeps running).
sed -i 's/"runSeconds": 0/"runSeconds": 2/' "$project/content/Prefab/Entry.template"
grep -q '"runSeconds": 2' "$project/content/Prefab/Entry.template" || fail "the entry template has no runSeconds"

# A key being rotated in: listed in the project's own build settings, it stays listed in
# front of the development key the build adds.
"$prefix/bin/zelk-pack" keygen --out "$WORK/next-key" > /dev/null || fail "zelk-pack keygen"
next_key=$(cat "$WORK/next-key/content-signing.pub")
python3 - "$project/builtin/BuildSettings.json" "$next_key" <<'PY'
import json, sys
settings = json.load(open(sys.argv[1]))
settings["ContentPublicKeys"] = sys.argv[2]
json.dump(settings, open(sys.argv[1], "w"), indent=2)
PY

generator=()
command -v ninja > /dev/null && generator=(-G Ninja)
env -u CMAKE_PREFIX_PATH cmake -S "$project" -B "$project/build" "${generator[@]}" -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_PREFIX_PATH="$prefix" > "$WORK/configure.out" 2>&1 || { cat "$WORK/configure.out"; fail "configure"; }
build() { cmake --build "$project/build" > "$WORK/build.out" 2>&1 || { cat "$WORK/build.out"; fail "build"; }; }
build
package=$project/build/package
[ -f "$package/DefaultPackage.version" ] || fail "no content package in $package"
[ -f "$project/build/keys/content-signing.key" ] || fail "no development key made by the first build"
listed=$(python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))["ContentPublicKeys"])' "$project/build/builtin/BuildSettings.json")
[ "$listed" = "$next_key,$(cat "$project/build/keys/content-signing.pub")" ] ||
  fail "the built-in ContentPublicKeys are \"$listed\", not the project's key and then the development key"
v1=$(cat "$package/DefaultPackage.version")

# The manifest records the game's own module list, in the order of the CMakeLists.
python3 - "$package/DefaultPackage_$v1.json" <<'PY' || fail "the manifest does not list the game's modules"
import json, sys
m = json.load(open(sys.argv[1]))
assert m.get("codeModules") == ["Orchard.Rules.dll", "Orchard.Game.dll"], m.get("codeModules")
PY

log=$project/build/run/data/zelk.log
run() {
  cmake --build "$project/build" --target run > "$WORK/run$1.out" 2>&1 || { cat "$WORK/run$1.out"; tail -30 "$log"; fail "launch $1"; }
  last_launch "$log" > "$WORK/launch$1.log"
  for line in "Orchard: rules version $2 loaded" "Orchard: the game has control" "zelk-launcher: launch screen removed" \
      "Orchard: level 1 is Meadow (100 points)" "Orchard: texture Textures/Logo is " "Orchard: launch number $1" \
      "Orchard: time is up"; do
    grep -qF "$line" "$WORK/launch$1.log" || { tail -30 "$WORK/launch$1.log"; fail "launch $1: no \"$line\""; }
  done
  ! grep -F "is missing" "$WORK/launch$1.log" || fail "launch $1 missed a resource (the engine's own, from the SDK?)"
  need=$(sed -n 's/.*Updater(DefaultPackage) Need download: \([0-9]*\), file count: \([0-9]*\).*/\1 \2/p' "$WORK/launch$1.log" | tail -1)
  [ -n "$need" ] || fail "launch $1: no content update"
  echo "launch $1: downloaded ${need#* } files (${need% *} bytes), rules version $2 ran"
}
run 1 1

# One module changes: a new version whose only new bundle holds that module.
sed -i 's/rules version 1 loaded/rules version 2 loaded/' "$project/src/Rules/Rules.cpp"
build
v2=$(cat "$package/DefaultPackage.version")
[ "$v2" != "$v1" ] || fail "the changed module gave no new version"
read -r new_bundle new_size shared <<< "$(python3 - "$package/DefaultPackage_$v1.json" "$package/DefaultPackage_$v2.json" <<'PY'
import json, sys
old, new = (json.load(open(p)) for p in sys.argv[1:3])
had = {b["name"] for b in old["bundles"]}
fresh = [b for b in new["bundles"] if b["name"] not in had]
assert len(fresh) == 1, fresh
assets = [a["path"] for a in new["assets"] if a["bundle"] == fresh[0]["name"]]
# The assets beside the changed module in its bundle (none: "-").
print(fresh[0]["name"], fresh[0]["size"], ",".join(a for a in assets if "Orchard.Rules" not in a) or "-")
PY
)" || fail "the new version has not exactly one new bundle"
run 2 2
[ "$need" = "$new_size 1" ] || fail "launch 2 downloaded \"$need\" (bytes files), not the one new bundle $new_bundle ($new_size bytes)"
[ "$shared" = "-" ] || fail "the new bundle $new_bundle also holds: $shared"
echo "the second launch downloaded only $new_bundle ($new_size bytes), the changed module's own bundle"
echo "the game from the template ran, and its changed module reached the next launch"
