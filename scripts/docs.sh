#!/usr/bin/env bash
# Builds the API reference of the framework's headers with Doxygen (docs/Doxyfile; the
# guide docs/guide.md is its main page) into build/docs/html, and reports the public
# members that have no documentation comment, per folder. Folders listed in STRICT must
# have none: a warning there fails the script.
#
#   bash scripts/docs.sh            # then open build/docs/html/index.html
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

# Every folder of src/ is fully documented; a new header must come documented.
STRICT=(src/async/ src/effects/ src/launcher/ src/platform/ src/zelk/)

out="$PWD/build/docs"
rm -rf "$out" && mkdir -p "$out"
ZELK_SOURCE="$PWD" ZELK_DOCS_OUT="$out" doxygen docs/Doxyfile >/dev/null
warnings="$out/warnings.txt"

echo "reference: $out/html/index.html"
echo "undocumented public members and classes, by folder (full list: $warnings):"
grep "is not documented" "$warnings" | sed -E "s|^$PWD/||; s|^(src/[^/]+/[^/]+)/.*|\1|; s|^(src/[^/]+)/[^/]+\.h:.*|\1|" |
    sort | uniq -c | sort -rn || true

failed=0
for path in "${STRICT[@]}"; do
    if grep -q "^$PWD/$path" "$warnings"; then
        grep "^$PWD/$path" "$warnings"
        failed=1
    fi
done
if [ "$failed" -ne 0 ]; then
    echo "docs: warnings in the folders that must be fully documented" >&2
    exit 1
fi
echo "docs: no warnings in the fully documented folders (${STRICT[*]})"
