#!/usr/bin/env python3
"""Checks that the source tree's includes run one way.

The core's folders form layers (the table below, bottom first; it is the same
table that opens docs/ARCHITECTURE.md). A file of a core folder may include
its own folder and the folders of lower layers only; folders that share a
layer are siblings and include neither each other nor anything above them.
The core includes nothing outside src/core. The workspace includes neither
the tool windows nor the program's start-up (tools/, app/): it reaches them
through interfaces it declares itself.

A core folder that is not in the table fails the check too, so that a new
folder is given its place on purpose.

Usage: check_layers.py SOURCE_ROOT     checks SOURCE_ROOT/src
       check_layers.py --self-test     checks that planted faults are found
Exit status 0 when every include runs one way, 1 with a line per fault.
"""
import os
import re
import sys
import tempfile

# Bottom first. "core" stands for the files directly in src/core.
LAYERS = [
    ["core"],           # array types, errors, serial numbers, number texts
    ["core/numerics"],  # vectors, solvers, principal components, threads
    ["core/io"],        # cells, tables, text and database files, presets, atomic saves
    ["core/grids"],     # grid geometry, elastic matrices' structure, nearest nodes, projections
    ["core/scene"],     # drawing lists, layers, colour scales, meshes, point lists, mouse tools
    ["core/model"],     # data sets, maps, projects, selections, markings, pursuit results
    ["core/maps"],      # fitting maps: elastic solve, worker thread, growth, automatic creation
    ["core/analysis"],  # statistics, clustering, projection pursuit search, map analysis
    ["core/mapscene"],  # a map's scene built from the map, its data set and its analyses
    ["core/files", "core/export"],  # project files; plots, pages, sheets, VRML
]

# GUI folders a workspace file may not include.
WORKSPACE_MAY_NOT = ("tools", "app")

INCLUDE = re.compile(r'^\s*#\s*include\s*(["<])([^">]+)[">]')
PROJECT_ROOTS = ("core", "workspace", "tools", "controls", "app", "forms")


def rank_table():
    ranks = {}
    for rank, folders in enumerate(LAYERS):
        for f in folders:
            ranks[f] = rank
    return ranks


def core_folder(rel):
    """'core/io/table.h' -> 'core/io'; 'core/comtypes.h' -> 'core'."""
    parts = rel.split("/")
    return "core/" + parts[1] if len(parts) > 2 else "core"


def included_path(src_root, file_rel, text, quoted):
    """The src-rooted path an include names, or None when it is not the project's."""
    if quoted:
        here = os.path.normpath(os.path.join(os.path.dirname(file_rel), text))
        if not here.startswith("..") and os.path.exists(os.path.join(src_root, here)):
            return here.replace(os.sep, "/")
    if text.split("/")[0] in PROJECT_ROOTS and "/" in text:
        return text
    return None


def check(src_root):
    ranks = rank_table()
    faults = []
    for dirpath, _, names in os.walk(src_root):
        for name in sorted(names):
            if not name.endswith((".h", ".hpp", ".cpp", ".cc")):
                continue
            full = os.path.join(dirpath, name)
            rel = os.path.relpath(full, src_root).replace(os.sep, "/")
            top = rel.split("/")[0]
            if top not in ("core", "workspace"):
                continue
            if top == "core":
                mine = core_folder(rel)
                if mine not in ranks:
                    faults.append(f"{rel}: folder {mine} has no place in the layer table (scripts/check_layers.py)")
                    continue
            with open(full, encoding="utf-8", errors="replace") as f:
                for number, line in enumerate(f, 1):
                    m = INCLUDE.match(line)
                    if not m:
                        continue
                    target = included_path(src_root, rel, m.group(2), m.group(1) == '"')
                    if target is None:
                        continue
                    where = f"{rel}:{number}: includes {target}"
                    if top == "workspace":
                        if target.split("/")[0] in WORKSPACE_MAY_NOT:
                            faults.append(f"{where}: the workspace may not include {target.split('/')[0]}/")
                        continue
                    if target.split("/")[0] != "core":
                        faults.append(f"{where}: the core includes nothing outside src/core")
                        continue
                    theirs = core_folder(target)
                    if theirs == mine:
                        continue
                    if theirs not in ranks:
                        faults.append(f"{where}: folder {theirs} has no place in the layer table")
                    elif ranks[theirs] == ranks[mine]:
                        faults.append(f"{where}: {mine} and {theirs} share a layer and may not include each other")
                    elif ranks[theirs] > ranks[mine]:
                        faults.append(f"{where}: {theirs} lies above {mine}")
    return faults


def self_test():
    """Plants one fault of each kind in a small tree and checks each is found."""
    cases = [
        # (file, its text, a word the fault's line must hold; None: no fault)
        ("core/io/ok.h", '#include "core/numerics/v.h"\n#include "core/comtypes.h"\n', None),
        ("core/model/ok.cpp", '#include "core/grids/g.h"\n#include <vector>\n#include "local.h"\n', None),
        ("core/numerics/up.cpp", '#include "core/io/t.h"\n', "lies above"),
        ("core/comtypes.cpp", '#include "core/numerics/v.h"\n', "lies above"),
        ("core/files/side.cpp", '#include "core/export/e.h"\n', "share a layer"),
        ("core/scene/gui.cpp", '#include "workspace/w.h"\n', "outside src/core"),
        ("core/newfolder/x.cpp", "", "no place"),
        ("core/grids/rel.cpp", '#include "../maps/m.h"\n', "lies above"),
        ("workspace/w.cpp", '#include "tools/t.h"\n', "may not include tools/"),
        ("workspace/ok.cpp", '#include "core/model/map.h"\n#include "controls/c.h"\n', None),
    ]
    with tempfile.TemporaryDirectory() as root:
        for path in ["core/numerics/v.h", "core/io/t.h", "core/export/e.h", "core/maps/m.h", "core/grids/g.h",
                     "core/model/local.h", "core/comtypes.h", "workspace/w.h", "tools/t.h", "core/model/map.h",
                     "controls/c.h"]:
            os.makedirs(os.path.dirname(os.path.join(root, path)), exist_ok=True)
            open(os.path.join(root, path), "w").close()
        for path, text, _ in cases:
            os.makedirs(os.path.dirname(os.path.join(root, path)), exist_ok=True)
            with open(os.path.join(root, path), "w") as f:
                f.write(text)
        faults = check(root)
    ok = True
    for path, _, word in cases:
        mine = [f for f in faults if f.startswith(path + ":")]
        if word is None and mine:
            print(f"self-test: {path} should pass, got: {mine}")
            ok = False
        elif word is not None and not any(word in f for f in mine):
            print(f"self-test: {path} should fail with '{word}', got: {mine}")
            ok = False
    print("self-test: every planted fault found" if ok else "self-test failed")
    return 0 if ok else 1


def main():
    if len(sys.argv) == 2 and sys.argv[1] == "--self-test":
        return self_test()
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    faults = check(os.path.join(sys.argv[1], "src"))
    for f in faults:
        print(f)
    if faults:
        print(f"{len(faults)} include(s) against the layers")
        return 1
    print("every include runs one way")
    return 0


if __name__ == "__main__":
    sys.exit(main())
