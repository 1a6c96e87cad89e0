#!/usr/bin/env python3
"""Reads every #include of the source tree and reports the ones that break the layer rules.

Usage: check_layers.py <source root> [<QtWidgets include folder>]

Rules (docs/ARCHITECTURE.md, "Layers"):
  1. a file includes only its own layer and the layers below it;
  2. modules/ and tools/ include no app/ file;
  3. nothing below view/ (except ui/, the widget helpers) includes a Qt Widgets header.
Includes are written from the source root ("core/config/TIni.h"); an include without a folder, or one
starting with ".", is taken from the including file's own folder. Exit code 0 when every rule holds, 1 otherwise.
"""
import os
import posixpath
import re
import sys

# Folder -> layer, from the ground up. The longest matching folder prefix decides.
LAYERS = [
    ("platform", 0), ("core", 0),
    ("plugin", 2), ("settings", 2),
    ("ui", 2), ("trace", 2),
    ("view", 3), ("instrument", 3), ("sim", 3),
    ("app", 4),
    ("modules", 5), ("tools", 5),
]
# Folders whose own files stand lower than their sub-folders: instrument/'s toolkit-free records,
# port and parameter tables cross the module boundary, so the module interface stands on them.
OWN_FILES = {"instrument": 1}
# Folders outside the layers: they may include anything (the program's tests, benchmarks and fuzzers).
FREE = ("tests", "bench", "fuzz", "build", "cmake", "data", "docs", "scripts", ".git")
# Below view/ and not allowed Qt Widgets (ui/ is the layer of widget helpers, so it is not listed).
# instrument/'s own files are toolkit-free; its sub-folders hold threads and windows.
WIDGET_FREE = ("platform", "core", "plugin", "settings", "trace")
WIDGET_FREE_FILES_OF = ("instrument",)
TOP_FORBIDS_APP = ("modules", "tools")

SOURCE = re.compile(r"\.(h|hpp|c|cc|cpp|cxx|inl|in)$")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^">]+)[">]', re.M)


def folder_of(path):
    return os.path.dirname(path).replace(os.sep, "/")


def match(path, table):
    best = None
    for prefix, value in table:
        if path == prefix or path.startswith(prefix + "/"):
            if best is None or len(prefix) > len(best[0]):
                best = (prefix, value)
    return best


def layer_of(path):
    if folder_of(path) in OWN_FILES:
        return OWN_FILES[folder_of(path)]
    hit = match(path, LAYERS)
    return hit[1] if hit else None


def in_folders(path, folders):
    return any(path == f or path.startswith(f + "/") for f in folders)


def widget_free(path):
    if in_folders(path, WIDGET_FREE):
        return True
    return folder_of(path) in WIDGET_FREE_FILES_OF


def widget_headers(folder):
    names = set()
    if folder and os.path.isdir(folder):
        names = {n for n in os.listdir(folder) if not n.endswith(".h")}
        names.add("QtWidgets")
    return names


def check_tree(root, widgets):
    faults = []
    for dirpath, dirnames, filenames in os.walk(root):
        rel_dir = os.path.relpath(dirpath, root).replace(os.sep, "/")
        if rel_dir == ".":
            rel_dir = ""
        top = rel_dir.split("/")[0]
        if top in FREE or top.startswith("build"):
            dirnames[:] = []
            continue
        dirnames.sort()
        for name in sorted(filenames):
            if not SOURCE.search(name):
                continue
            rel = f"{rel_dir}/{name}" if rel_dir else name
            own = layer_of(rel)
            with open(os.path.join(dirpath, name), encoding="utf-8", errors="replace") as f:
                text = f.read()
            for m in INCLUDE.finditer(text):
                kind, target = m.group(1), m.group(2)
                line = text.count("\n", 0, m.start()) + 1
                close = ">" if kind == "<" else '"'
                where = f"{rel}:{line}: #include {kind}{target}{close}"
                if kind == "<":
                    head = target.split("/")[0]
                    if widget_free(rel) and (head == "QtWidgets" or target in widgets):
                        faults.append(f"{where}: Qt Widgets below view/")
                    continue
                if "/" not in target or target.startswith("."):
                    target = posixpath.normpath(posixpath.join(rel_dir, target))
                theirs = layer_of(target)
                fault = None
                if in_folders(rel, TOP_FORBIDS_APP) and in_folders(target, ("app",)):
                    fault = "modules and tools include no app/ file"
                elif own is not None and theirs is not None and theirs > own:
                    fault = f"layer {own} includes layer {theirs} above it"
                if fault:
                    faults.append(f"{where}: {fault}")
    return faults


def main(argv):
    if len(argv) < 2:
        print(__doc__)
        return 2
    faults = check_tree(argv[1], widget_headers(argv[2] if len(argv) > 2 else ""))
    for fault in faults:
        print(fault)
    print(f"{len(faults)} include(s) break the layer rules" if faults else "layer rules hold")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
