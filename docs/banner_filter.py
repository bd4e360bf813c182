#!/usr/bin/env python3
"""Doxygen input filter: a header's opening comment (the banner every header of the tree
starts with) becomes the documentation of the class or struct the file is named after,
so the reference shows the same text a reader of the header sees. The file itself is
passed on unchanged; the documentation block is appended. The header and its class join
the reference's topic of its folder (GROUPS; the topics are defined in docs/groups.dox).
Only the class joins it: a documented file would make Doxygen ask for documentation of
every name at the file's namespace scope."""
import os
import re
import sys

# Folder (below src/) to topic; the longest matching folder wins, "core" for the rest.
GROUPS = {
    "launcher/fsm": "launch", "zelk/client/initlizers": "launch", "zelk/client/HostStartup.h": "launch",
    "zelk/client/EngineStartup.h": "launch", "zelk/game": "launch",
    "platform/assetpkg": "assets", "zelk/plugins/assetbundle": "assets", "zelk/client/resource": "assets",
    "platform/engine/resources": "assets", "platform/engine/scenes": "assets",
    "platform/coderuntime": "code", "zelk/plugins/hotfix": "code",
    "zelk/client/core/event": "events", "zelk/client/platforms": "events",
    "async": "tasks", "zelk/core/tasks": "tasks", "zelk/core/timers": "tasks", "zelk/client/core/services": "tasks",
    "zelk/core/storages": "storage", "zelk/core/files": "storage", "zelk/core/cache": "storage",
    "zelk/core/data": "tables", "zelk/core/gameconfig": "tables",
    "zelk/core/net": "net", "zelk/client/net": "net", "platform/curl": "net", "platform/engine/web": "net",
    "platform/engine/ui": "ui", "platform/engine/render": "ui", "platform/engine/overlays": "ui",
    "platform/tween": "ui", "effects": "ui", "launcher/ui": "ui", "zelk/plugins/globalization": "ui",
}


def group_of(path):
    relative = os.path.normpath(path).replace(os.sep, "/")
    if "/src/" in relative:
        relative = relative.rsplit("/src/", 1)[1]
    elif relative.startswith("src/"):
        relative = relative[len("src/"):]
    matches = [folder for folder in GROUPS if relative == folder or relative.startswith(folder + "/")]
    return GROUPS[max(matches, key=len)] if matches else "core"


path = sys.argv[1]
with open(path, encoding="utf-8") as f:
    text = f.read()
sys.stdout.write(text)

lines = text.split("\n")
banner = []
for line in lines:
    if not line.startswith("//"):
        break
    banner.append(line[3:] if line.startswith("// ") else line[2:])
name = os.path.splitext(os.path.basename(path))[0]
if not banner or not path.endswith(".h"):
    sys.exit(0)
group = group_of(path)

namespaces = []
declaration = re.compile(r"^\s*(class|struct)\s+(\[\[[^\]]*\]\]\s*)?" + re.escape(name) + r"\b(?!\s*;)")
scope = None
for line in lines:
    opened = re.match(r"^namespace\s+([\w:]+)\s*\{", line)
    if opened:
        namespaces.append(opened.group(1))
    elif re.match(r"^\}\s*($|//)", line) and namespaces:
        namespaces.pop()
    elif declaration.match(line):
        scope = "::".join(namespaces + [name])
        break
if scope is None:
    sys.exit(0)

out, code = [], False
for line in banner:
    is_code = line.startswith("  ") and line.strip() != ""
    if is_code and not code:
        out.append("```")
        code = True
    elif not is_code and code and line.strip() != "":
        out.append("```")
        code = False
    out.append(line.replace("*/", "* /"))
if code:
    out.append("```")
sys.stdout.write("\n/** \\class " + scope + "\n \\ingroup " + group + "\n" + "\n".join(out) + "\n */\n")
