#!/usr/bin/python3
"""Reads a Unity .tpsheet the way the free Unity importer's documentation
describes the format, checks it strictly, and prints what it holds as JSON.

    tpsheet_judge.py SHEET.tpsheet OUT.json

The format: lines starting with "#" are comments; ":key=value" lines are
settings (format 40300, texture, size WxH, pivotpoints, borders,
alphahandling, normalmap); every other non-empty line is one sprite:

    name;x;y;width;height; pivotX;pivotY; left;bottom;right;top[; polygon]

x and y are the sprite's bottom-left corner counted from the sheet's
bottom-left, the pivot is a fraction of the sprite's rectangle from its
bottom-left, the borders are the nine-slice insets in pixels, and an
optional polygon follows as a vertex count, that many x;y pairs, a
triangle count and three indices a triangle.

Exit status 0 with OUT.json written, or 1 with the first fault on stderr.
"""
import json
import re
import sys

INTEGER = re.compile(r"^-?[0-9]+$")
DECIMAL = re.compile(r"^-?[0-9]+(\.[0-9]+)?([eE][-+]?[0-9]+)?$")
KNOWN_SETTINGS = {"format", "texture", "size", "pivotpoints", "borders", "alphahandling", "normalmap"}


class Fault(Exception):
    pass


def integer(text, what):
    text = text.strip()
    if not INTEGER.match(text):
        raise Fault("%s is not an integer: %r" % (what, text))
    return int(text)


def decimal(text, what):
    text = text.strip()
    if not DECIMAL.match(text):
        raise Fault("%s is not a decimal number: %r" % (what, text))
    return float(text)


def read_polygon(fields, name, width, height):
    count = integer(fields[0], name + " vertex count")
    if count < 3 or len(fields) < 1 + 2 * count + 1:
        raise Fault(name + ": polygon too short")
    points = []
    for i in range(count):
        x = integer(fields[1 + 2 * i], name + " vertex x")
        y = integer(fields[2 + 2 * i], name + " vertex y")
        if not (0 <= x <= width and 0 <= y <= height):
            raise Fault(name + ": vertex outside the sprite")
        points.append((x, y))
    rest = fields[1 + 2 * count:]
    triangles = integer(rest[0], name + " triangle count")
    if len(rest) != 1 + 3 * triangles:
        raise Fault(name + ": triangle list of the wrong length")
    for index in rest[1:]:
        if not 0 <= integer(index, name + " index") < count:
            raise Fault(name + ": triangle index outside the polygon")
    return points


def parse(text):
    settings = {}
    sprites = []
    names = set()
    for number, line in enumerate(text.split("\n"), 1):
        line = line.rstrip("\r")
        if line == "" or line.startswith("#"):
            continue
        if line.startswith(":"):
            if "=" not in line:
                raise Fault("line %d: a setting without '='" % number)
            key, value = line[1:].split("=", 1)
            if key not in KNOWN_SETTINGS:
                raise Fault("line %d: unknown setting %r" % (number, key))
            if sprites:
                raise Fault("line %d: a setting after the sprites" % number)
            settings[key] = value
            continue
        if "format" not in settings or settings["format"] != "40300":
            raise Fault("line %d: a sprite before ':format=40300'" % number)
        size = re.match(r"^([0-9]+)x([0-9]+)$", settings.get("size", ""))
        if not size:
            raise Fault("line %d: a sprite before a ':size=WxH'" % number)
        sheet_w, sheet_h = int(size.group(1)), int(size.group(2))
        fields = line.split(";")
        if len(fields) < 11:
            raise Fault("line %d: %d fields, not 11" % (number, len(fields)))
        name = fields[0]
        if name != name.strip() or name == "":
            raise Fault("line %d: a name with blanks around it or none" % number)
        if name in names:
            raise Fault("line %d: the name %r again" % (number, name))
        names.add(name)
        x, y, w, h = (integer(fields[i], "%s field %d" % (name, i + 1)) for i in range(1, 5))
        if w < 0 or h < 0 or x < 0 or y < 0 or x + w > sheet_w or y + h > sheet_h:
            raise Fault("%s: rectangle %d,%d %dx%d outside the %dx%d sheet" % (name, x, y, w, h, sheet_w, sheet_h))
        pivot = [decimal(fields[5], name + " pivot x"), decimal(fields[6], name + " pivot y")]
        border = [integer(fields[i], "%s border %d" % (name, i - 6)) for i in range(7, 11)]
        if min(border) < 0 or border[0] + border[2] > w or border[1] + border[3] > h:
            raise Fault("%s: borders %r do not fit the sprite" % (name, border))
        sprite = {"name": name, "x": x, "y": y, "w": w, "h": h, "pivot": pivot, "border": border}
        if len(fields) > 11:
            sprite["polygon"] = read_polygon(fields[11:], name, w, h)
        sprites.append(sprite)
    for key in ("format", "texture", "size"):
        if key not in settings:
            raise Fault("no ':%s=' setting" % key)
    any_border = any(max(s["border"]) > 0 for s in sprites)
    if any_border and settings.get("borders") != "enabled":
        raise Fault("borders given with ':borders=%s'" % settings.get("borders"))
    return {"settings": settings, "sprites": sprites}


def main():
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    with open(sys.argv[1], "rb") as f:
        text = f.read().decode("utf-8")
    try:
        result = parse(text)
    except Fault as fault:
        print("tpsheet_judge: " + str(fault), file=sys.stderr)
        return 1
    with open(sys.argv[2], "w") as f:
        json.dump(result, f)
    return 0


if __name__ == "__main__":
    sys.exit(main())
