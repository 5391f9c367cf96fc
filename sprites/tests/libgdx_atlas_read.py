#!/usr/bin/env python3
"""Reads libGDX texture atlases as the format is published, independently of
the program, and prints what they hold as JSON.

An atlas is a series of pages. A page starts with its picture's file name on
a line of its own (after a blank line, or at the top of the file), followed
by "key: value" header lines (size, format, filter, repeat, pma). Then come
its regions: a region name on a line without a colon, followed by its own
"key: value" lines, values separated by commas. The older layout gives
"xy", "size", "orig", "offset" and "rotate: true|false"; the newer one
"bounds", "offsets" and "rotate: 90" (any other angle, or false, is not
turned). "index" is -1 when absent; "split" and "pad" give four numbers.

Each argument is an atlas file; the output is a JSON list with one entry a
file: {"pages": [{"name", "size": [w, h] or null, "format", "filter",
"repeat", "regions": [{"name", "index", "bounds": [x, y, w, h],
"offsets": [left, bottom, origW, origH], "rotate": degrees,
"split": [l, r, t, b] or null}]}]}.
"""
import json
import sys


def numbers(value):
    return [int(part.strip()) for part in value.split(",")]


def field(line):
    key, _, value = line.partition(":")
    return key.strip(), value.strip()


def finish_region(region):
    if region is None:
        return
    x, y, w, h = region.pop("_bounds")
    orig = region.pop("_orig")
    offset = region.pop("_offset")
    if orig is None:
        orig = [w, h]
    region["bounds"] = [x, y, w, h]
    region["offsets"] = [offset[0], offset[1], orig[0], orig[1]]


def read_atlas(text):
    pages = []
    page = None
    region = None
    expect_page = True
    for raw in text.replace("\r\n", "\n").split("\n"):
        line = raw.strip().lstrip("\ufeff")
        if not line:
            finish_region(region)
            region = None
            expect_page = True
            continue
        if expect_page:
            page = {"name": line, "size": None, "format": None, "filter": None, "repeat": None, "regions": []}
            pages.append(page)
            expect_page = False
            continue
        if ":" not in line:
            finish_region(region)
            region = {"name": line, "index": -1, "rotate": 0, "split": None,
                      "_bounds": [0, 0, 0, 0], "_orig": None, "_offset": [0, 0]}
            page["regions"].append(region)
            continue
        key, value = field(line)
        if region is None:
            if key == "size":
                page["size"] = numbers(value)
            elif key == "format":
                page["format"] = value
            elif key == "filter":
                page["filter"] = [v.strip() for v in value.split(",")]
            elif key == "repeat":
                page["repeat"] = value
            continue
        if key == "rotate":
            region["rotate"] = 90 if value in ("true", "90") else 0
        elif key == "xy":
            region["_bounds"][0:2] = numbers(value)
        elif key == "size":
            region["_bounds"][2:4] = numbers(value)
        elif key == "bounds":
            region["_bounds"] = numbers(value)
        elif key == "orig":
            region["_orig"] = numbers(value)
        elif key == "offset":
            region["_offset"] = numbers(value)
        elif key == "offsets":
            v = numbers(value)
            region["_offset"] = v[0:2]
            region["_orig"] = v[2:4]
        elif key == "index":
            region["index"] = int(value)
        elif key == "split":
            region["split"] = numbers(value)
    finish_region(region)
    return {"pages": pages}


def main():
    out = []
    for name in sys.argv[1:]:
        with open(name, encoding="utf-8") as f:
            out.append(read_atlas(f.read()))
    print(json.dumps(out))


if __name__ == "__main__":
    main()
