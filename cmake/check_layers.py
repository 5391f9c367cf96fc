#!/usr/bin/env python3
"""Checks that no folder includes a header from a folder above it.

The rules file has one line a layer, "folder [folder ...]: lower1 lower2 ...",
naming the folders of the layer and the folders they build on directly (written
by CMake from each library's DEPENDS and the window side's qrl_layer_rule
calls). Folders of one layer may include each other. A file may include from its own
layer and from every folder its layer builds on, directly or through others. Exits 1, naming each wrong include, otherwise 0
and touches the stamp file when one is given.
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"((?:[A-Za-z0-9_]+/)+)')


def folder_of(include_dir, known):
    """The longest folder of the rules that the included path lies in (a nested
    folder named in the rules is a layer of its own), else its first part."""
    parts = include_dir.strip("/").split("/")
    for n in range(len(parts), 0, -1):
        candidate = "/".join(parts[:n])
        if candidate in known:
            return candidate
    return parts[0]


def read_rules(path):
    """Returns {folder: the folders it builds on directly, peers first}, and
    {folder: the other folders of its layer}."""
    direct = {}
    peers = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            folders, _, lower = line.partition(":")
            folders = folders.split()
            for folder in folders:
                peers[folder] = [f for f in folders if f != folder]
                direct[folder] = peers[folder] + lower.split()
    return direct, peers


def closure(direct, peers):
    below = {}

    def walk(folder, seen):
        if folder in below:
            return below[folder]
        if folder in seen:
            raise SystemExit(f"check_layers: the folders {' -> '.join(seen + [folder])} build on each other")
        result = set()
        for lower in direct.get(folder, []):
            result.add(lower)
            if lower not in peers.get(folder, []):  # a peer's lower folders are the layer's own
                result |= walk(lower, seen + [folder])
        below[folder] = result
        return result

    for folder in direct:
        walk(folder, [])
    return below


def check(root, rules):
    direct, peers = rules
    below = closure(direct, peers)
    faults = []
    for folder in sorted(direct):
        top = os.path.join(root, folder)
        for dirpath, dirs, files in os.walk(top):
            # A nested folder with a rule of its own is checked as that folder.
            dirs[:] = [d for d in dirs
                       if os.path.relpath(os.path.join(dirpath, d), root).replace(os.sep, "/") not in direct]
            for name in sorted(files):
                if not name.endswith((".h", ".cpp", ".inc")):
                    continue
                path = os.path.join(dirpath, name)
                with open(path, encoding="utf-8", errors="replace") as f:
                    for number, line in enumerate(f, 1):
                        m = INCLUDE.match(line)
                        if not m:
                            continue
                        target = folder_of(m.group(1), direct)
                        if target == folder or target not in direct or target in below[folder]:
                            continue
                        rel = os.path.relpath(path, root)
                        faults.append(f"{rel}:{number}: includes {target}/, which {folder}/ does not build on "
                                      f"(see ARCHITECTURE.md)")
    return faults + hub_faults(root) + context_faults(root)


def hub_faults(root):
    """The App hub's own rules: app/app.h reaches no window code (panels/,
    render/); no source of app/ or its module folders includes panels/ (the
    window side builds on the App, not the other way round; the layer rules
    hold app/'s tests to that too); and a module's header under app/<module>/
    does not include the hub (modules are held by the App, not the other way
    round)."""
    faults = []
    app = os.path.join(root, "app")
    if not os.path.isdir(app):
        return faults
    for dirpath, dirs, files in os.walk(app):
        dirs[:] = [d for d in dirs if d != "tests"]
        for name in sorted(files):
            path = os.path.join(dirpath, name)
            rel = os.path.relpath(path, root).replace(os.sep, "/")
            in_module = os.path.dirname(rel) != "app"
            app_source = name.endswith((".h", ".cpp", ".inc")) and not name.endswith("_test.cpp")
            if not app_source:
                continue
            with open(path, encoding="utf-8", errors="replace") as f:
                for number, line in enumerate(f, 1):
                    m = re.match(r'^\s*#\s*include\s+"([^"]+)"', line)
                    if not m:
                        continue
                    included = m.group(1)
                    if rel == "app/app.h" and included.startswith(("panels/", "render/")):
                        faults.append(f"{rel}:{number}: the App's header includes window code ({included}); "
                                      "the App holds the window side's parts through forward declarations")
                    elif included.startswith("panels/"):
                        faults.append(f"{rel}:{number}: a source of app/ includes window code ({included}); "
                                      "move the state it reads into app/ or its module, reach the window "
                                      "through a hook (app/window_hooks.h), or move the code into panels/")
                    elif in_module and name.endswith(".h") and included == "app/app.h":
                        faults.append(f"{rel}:{number}: a module's header includes app/app.h; declare "
                                      "`class App;` and include the hub in the module's sources")
    return faults


CONTEXT_LIST = "- Modules that reach the program only through their context"
CONTEXT_FOLDER = r"^\s+- `((?:appcmd|app)/[A-Za-z0-9_/]+?)/?`"


def context_modules(root):
    """The module folders ARCHITECTURE.md lists under CONTEXT_LIST: the
    indented "- `app/<module>/`" lines that follow it, and the folders of
    commands a module hands its parts ("- `appcmd/<folder>/`")."""
    path = os.path.join(root, "ARCHITECTURE.md")
    if not os.path.isfile(path):
        return []
    folders = []
    with open(path, encoding="utf-8") as f:
        inside = False
        for line in f:
            if line.startswith(CONTEXT_LIST):
                inside = True
            elif inside and re.match(CONTEXT_FOLDER, line):
                folders.append(re.match(CONTEXT_FOLDER, line).group(1))
            elif inside and not line.startswith(" "):
                break
    return folders


def context_faults(root):
    """A module ARCHITECTURE.md lists as reaching the program only through its
    context includes app/app.h in none of its files (its tests drive a whole
    App and may)."""
    faults = []
    for folder in context_modules(root):
        top = os.path.join(root, folder)
        if not os.path.isdir(top):
            faults.append(f"ARCHITECTURE.md lists {folder}/ among the modules reached through their context, "
                          "but there is no such folder")
            continue
        for dirpath, dirs, files in os.walk(top):
            dirs.sort()
            for name in sorted(files):
                if not name.endswith((".h", ".cpp", ".inc")) or name.endswith("_test.cpp"):
                    continue
                path = os.path.join(dirpath, name)
                rel = os.path.relpath(path, root).replace(os.sep, "/")
                with open(path, encoding="utf-8", errors="replace") as f:
                    for number, line in enumerate(f, 1):
                        if re.match(r'^\s*#\s*include\s+"app/app\.h"', line):
                            faults.append(f"{rel}:{number}: includes app/app.h, but {folder}/ reaches the program "
                                          "only through its ModuleContext (ARCHITECTURE.md)")
    return faults


def main(argv):
    if len(argv) not in (3, 4):
        print("usage: check_layers.py SOURCE_ROOT RULES [STAMP]", file=sys.stderr)
        return 2
    faults = check(argv[1], read_rules(argv[2]))
    for fault in faults:
        print(fault, file=sys.stderr)
    if faults:
        return 1
    if len(argv) == 4:
        with open(argv[3], "w", encoding="utf-8") as f:
            f.write("ok\n")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
