#!/usr/bin/env python3
"""The source tree's layers, read from the sources themselves.

Every quoted include in src/ must point down the layers, never up or across:

  core: files, formats          (the bottom: nothing of ours)
  core: settings, install,      (over files and formats; not over each other)
        viewmodel, desktop
  run                           (over core)
  view                          (over core and run)
  platform                      (over all of the above: X11 and accessibility)
  app                           (over everything)

and only platform may reach the X server or load a library at run time.
Usage: layers_test.py <source root>
"""
import os
import re
import sys

root = os.path.join(sys.argv[1] if len(sys.argv) > 1 else ".", "src")

# Each folder and the folders its files may include, besides its own.
allowed = {
    "core/files": set(),
    "core/formats": set(),
    "core/settings": {"core/files", "core/formats"},
    "core/install": {"core/files", "core/formats"},
    "core/viewmodel": {"core/formats"},
    "core/desktop": set(),
    "run": {"core/files", "core/formats", "core/install"},
}
core = {k for k in allowed if k.startswith("core/")}
allowed["view"] = core | {"run", "platform"}
allowed["platform"] = core | {"run"}
allowed["platform/x11"] = core | {"run", "platform"}
allowed["platform/access"] = core | {"run", "view", "platform", "platform/x11"}
allowed["app"] = set(allowed) | {"view", "platform"}

# What reaches the X server or loads code late, by its own spelling.
platform_only = re.compile(r"\bdlopen\b|\bdlsym\b|<dlfcn\.h>|<X11/|\bX11Symbols\b|\bXOpenDisplay\b"
                           r"|JUCE_GUI_BASICS_INCLUDE_XHEADERS|\bXWindowSystem\b")
include = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def folder_of(path):
    rel = os.path.relpath(os.path.dirname(path), root)
    # The deepest folder the table knows.
    while rel not in allowed and "/" in rel:
        rel = rel.rsplit("/", 1)[0]
    return rel


faults, files, edges = [], 0, 0
for dirpath, _, names in os.walk(root):
    for name in sorted(names):
        if not name.endswith((".h", ".cpp")):
            continue
        path = os.path.join(dirpath, name)
        here = folder_of(path)
        rel = os.path.relpath(path, root)
        if here not in allowed:
            faults.append(f"{rel}: lies in no layer ({here})")
            continue
        files += 1
        text = open(path, encoding="utf-8").read()
        for target in include.findall(text):
            local = os.path.join(dirpath, target)
            resolved = local if os.path.exists(local) else os.path.join(root, target)
            if not os.path.exists(resolved):
                continue  # generated (BinaryData.h and the like)
            edges += 1
            there = folder_of(resolved)
            if there != here and there not in allowed[here]:
                faults.append(f"{rel}: includes {target} ({here} -> {there})")
        if not here.startswith("platform"):
            code = re.sub(r"//[^\n]*|/\*.*?\*/", "", text, flags=re.S)
            for hit in sorted(set(platform_only.findall(code))):
                faults.append(f"{rel}: uses {hit} outside platform")

print(f"layers: {files} files, {edges} includes of our own read")
for fault in faults:
    print("FAIL:", fault)
if files < 40 or edges < 60:
    print(f"FAIL: read too little ({files} files, {edges} includes): is {root} the source tree?")
    sys.exit(1)
sys.exit(1 if faults else 0)
