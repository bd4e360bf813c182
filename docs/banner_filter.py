#!/usr/bin/env python3
"""Doxygen input filter: a header's opening comment (the banner every header of the tree
starts with) becomes the documentation of the class or struct the file is named after,
so the reference shows the same text a reader of the header sees. The file itself is
passed on unchanged; the documentation block is appended."""
import os
import re
import sys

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
sys.stdout.write("\n/** \\class " + scope + "\n" + "\n".join(out) + "\n */\n")
