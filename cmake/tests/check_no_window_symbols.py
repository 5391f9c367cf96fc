#!/usr/bin/env python3
"""Fails when a core library (or the App without a window) refers to SDL,
OpenGL or Dear ImGui: usage: check_no_window_symbols.py LIBRARY..."""
import re
import subprocess
import sys

WINDOW = re.compile(r"\b(SDL_\w+|gl[A-Z]\w+|_ZN5ImGui\w*|ImGui\w*)\b")


def main(libraries):
    faults = []
    for library in libraries:
        # Demangled names show ImGui's namespace and types as "ImGui..." and
        # C++ functions as "glName(...)"; a name that does not demangle stays
        # as it is, where _ZN5ImGui finds it. One pass over each archive.
        out = subprocess.run(["nm", "-u", "-C", library], capture_output=True, text=True, check=True).stdout
        names = sorted({m.group(1) for m in WINDOW.finditer(out)})
        if names:
            faults.append(f"{library} refers to {', '.join(names[:10])}")
    for fault in faults:
        print(fault, file=sys.stderr)
    print(f"{len(libraries)} libraries checked")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
