#!/usr/bin/env python3
"""Reads Gideros texture-pack text as the format is published, independently
of the program, and prints it as JSON.

Each non-empty line is "name, x, y, width, height, dx1, dy1, dx2, dy2": the
sprite's rectangle in the sheet, then the transparent pixels trimmed off its
left, top, right and bottom. The eight numbers are the last eight
comma-separated fields, so a name may hold commas.

Each argument is a file; the output is a JSON list with one entry a file: a
list of {"name", "rect": [x, y, w, h], "trim": [dx1, dy1, dx2, dy2],
"line_ending": "crlf" or "lf"}.
"""
import json
import sys


def read_text(data):
    sprites = []
    for raw in data.split(b"\n"):
        ending = "crlf" if raw.endswith(b"\r") else "lf"
        line = raw.decode("utf-8").strip()
        if not line:
            continue
        parts = line.rsplit(",", 8)
        if len(parts) != 9:
            raise SystemExit("not a Gideros line: " + line)
        values = [int(p.strip()) for p in parts[1:]]
        sprites.append({"name": parts[0].strip(), "rect": values[0:4], "trim": values[4:8],
                        "line_ending": ending})
    return sprites


def main():
    out = []
    for name in sys.argv[1:]:
        with open(name, "rb") as f:
            out.append(read_text(f.read()))
    print(json.dumps(out))


if __name__ == "__main__":
    main()
