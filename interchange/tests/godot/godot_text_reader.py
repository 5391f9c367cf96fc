#!/usr/bin/env python3
"""A small reader of Godot 4's text resource grammar (.tscn and .tres),
written apart from the program's own reader to judge the scenes it writes.

Grammar it accepts (and nothing else):
  file     := { comment | header | property }
  header   := "[" word { key "=" value } "]"
  property := key "=" value            (one per line)
  value    := number | string | "&" string | "true" | "false" | "null"
            | word "(" [ value { "," value } ] ")"   (Vector2i(...), ExtResource(...), PackedByteArray(...))
            | "[" [ value { "," value } ] "]"
            | "{" [ value ":" value { "," value ":" value } ] "}"
Strings are double-quoted with backslash escapes.

Usage: godot_text_reader.py FILE [--cells | --drawn]
Prints JSON: the sections in order, each with its header type, its
attributes and its properties as parsed values; PackedByteArray values whose
property is tile_map_data are also decoded into 12-byte cell records.
With --cells, prints instead one line a layer: its node name, a colon, and
its cells as x,y,source,atlas x,atlas y,alternative separated by spaces.
With --drawn (square tile sets only), prints one line a layer: its node
name, a colon, and where each cell's tile picture has its top-left corner
as Godot's documentation places it: the node's position, plus the cell's
centre (map_to_local: (cell + 0.5) x tile_size), less half the texture
region, less the tile's texture_origin.
Exits with 1 and a message on the first grammar error.
"""
import base64
import json
import re
import struct
import sys


class GrammarError(Exception):
    pass


class Reader:
    def __init__(self, text):
        self.t = text
        self.i = 0

    def error(self, what):
        line = self.t.count("\n", 0, self.i) + 1
        raise GrammarError(f"line {line}: {what}")

    def blanks(self, newlines=True):
        while self.i < len(self.t):
            c = self.t[self.i]
            if c in " \t\r" or (newlines and c == "\n"):
                self.i += 1
            elif c == ";" and newlines:
                while self.i < len(self.t) and self.t[self.i] != "\n":
                    self.i += 1
            else:
                break

    def peek(self):
        return self.t[self.i] if self.i < len(self.t) else ""

    def expect(self, c):
        self.blanks()
        if self.peek() != c:
            self.error(f"expected {c!r}, found {self.peek()!r}")
        self.i += 1

    def word(self):
        m = re.compile(r"[A-Za-z_][A-Za-z0-9_]*").match(self.t, self.i)
        if not m:
            self.error("expected a name")
        self.i = m.end()
        return m.group(0)

    def key(self):
        m = re.compile(r"[A-Za-z0-9_/:.]+").match(self.t, self.i)
        if not m:
            self.error("expected a key")
        self.i = m.end()
        return m.group(0)

    def string(self):
        if self.peek() != '"':
            self.error("expected a string")
        self.i += 1
        out = []
        while True:
            if self.i >= len(self.t):
                self.error("string left open")
            c = self.t[self.i]
            self.i += 1
            if c == '"':
                return "".join(out)
            if c == "\\":
                e = self.t[self.i]
                self.i += 1
                out.append({"n": "\n", "t": "\t"}.get(e, e))
            else:
                out.append(c)

    def value(self):
        self.blanks()
        c = self.peek()
        if c == '"':
            return self.string()
        if c == "&":
            self.i += 1
            return self.string()
        if c == "[":
            self.i += 1
            items = []
            self.blanks()
            if self.peek() == "]":
                self.i += 1
                return items
            while True:
                items.append(self.value())
                self.blanks()
                if self.peek() == "]":
                    self.i += 1
                    return items
                self.expect(",")
        if c == "{":
            self.i += 1
            items = {}
            self.blanks()
            if self.peek() == "}":
                self.i += 1
                return items
            while True:
                k = self.value()
                self.expect(":")
                items[json.dumps(k)] = self.value()
                self.blanks()
                if self.peek() == "}":
                    self.i += 1
                    return items
                self.expect(",")
        m = re.compile(r"[-+]?(\d+\.?\d*|\.\d+)([eE][-+]?\d+)?").match(self.t, self.i)
        if m and m.end() > self.i:
            self.i = m.end()
            text = m.group(0)
            return float(text) if any(ch in text for ch in ".eE") else int(text)
        name = self.word()
        if name in ("true", "false"):
            return name == "true"
        if name == "null":
            return None
        self.blanks()
        if self.peek() != "(":
            self.error(f"{name} is not a value")
        self.i += 1
        args = []
        self.blanks()
        if self.peek() == ")":
            self.i += 1
            return {"type": name, "args": args}
        while True:
            args.append(self.value())
            self.blanks()
            if self.peek() == ")":
                self.i += 1
                return {"type": name, "args": args}
            self.expect(",")

    def file(self):
        sections = []
        while True:
            self.blanks()
            if self.i >= len(self.t):
                return sections
            if self.peek() == "[":
                self.i += 1
                section = {"type": self.word(), "attributes": {}, "properties": {}}
                while True:
                    self.blanks()
                    if self.peek() == "]":
                        self.i += 1
                        break
                    k = self.key()
                    self.expect("=")
                    section["attributes"][k] = self.value()
                # A header ends its line.
                self.blanks(newlines=False)
                if self.peek() not in ("\n", ""):
                    self.error("text after a header")
                sections.append(section)
                continue
            if not sections:
                self.error("a property before the first header")
            k = self.string() if self.peek() == '"' else self.key()
            self.blanks(newlines=False)
            if self.peek() != "=":
                self.error("expected '='")
            self.i += 1
            v = self.value()
            self.blanks(newlines=False)
            if self.peek() not in ("\n", ""):
                self.error("text after a value")
            if k in sections[-1]["properties"]:
                self.error(f"the key {k} twice")
            sections[-1]["properties"][k] = v
            if k == "tile_map_data":
                if not (isinstance(v, dict) and v["type"] == "PackedByteArray"):
                    self.error("tile_map_data is no PackedByteArray")
                args = v["args"]
                if len(args) == 1 and isinstance(args[0], str):
                    data = base64.b64decode(args[0], validate=True)
                else:
                    data = bytes(args)
                if len(data) < 2 or (len(data) - 2) % 12:
                    self.error("tile_map_data is not two bytes and whole cells")
                sections[-1]["cells"] = [list(struct.unpack_from("<hhHHHH", data, o)) for o in range(2, len(data), 12)]


def main():
    with open(sys.argv[1], encoding="utf-8") as f:
        text = f.read()
    try:
        sections = Reader(text).file()
    except (GrammarError, IndexError, ValueError) as e:
        print(f"grammar error: {e}", file=sys.stderr)
        return 1
    if "--cells" in sys.argv[2:]:
        # One line a layer: its node name, then its cells.
        for section in sections:
            if "cells" in section:
                cells = " ".join(",".join(str(v) for v in cell) for cell in section["cells"])
                print(f"{section['attributes'].get('name')}: {cells}")
        return 0
    if "--drawn" in sys.argv[2:]:
        print_drawn(sections)
        return 0
    print(json.dumps(sections, indent=1, sort_keys=True))
    return 0


def print_drawn(sections):
    subs = {s["attributes"].get("id"): s for s in sections if s["type"] == "sub_resource"}

    def ref(value):
        if not (isinstance(value, dict) and value["type"] == "SubResource"):
            raise GrammarError(f"{value} is no SubResource")
        return subs[value["args"][0]]

    for section in sections:
        props = section["properties"]
        if section["type"] != "node" or section["attributes"].get("type") != "TileMapLayer" or "cells" not in section:
            continue
        tile_set = ref(props["tile_set"])["properties"]
        if tile_set.get("tile_shape", 0) != 0:
            raise GrammarError("only square tile sets are placed")
        tw, th = tile_set["tile_size"]["args"]
        position = props.get("position", {"args": [0, 0]})["args"]
        corners = []
        for x, y, source, ax, ay, alternative in section["cells"]:
            atlas = ref(tile_set[f"sources/{source}"])["properties"]
            rw, rh = atlas["texture_region_size"]["args"]
            origin = atlas.get(f"{ax}:{ay}/{alternative & 0xFFF}/texture_origin", {"args": [0, 0]})["args"]
            cx = position[0] + (x + 0.5) * tw - rw / 2 - origin[0]
            cy = position[1] + (y + 0.5) * th - rh / 2 - origin[1]
            corners.append(f"{cx:g},{cy:g}")
        print(f"{section['attributes'].get('name')}: {' '.join(corners)}")


if __name__ == "__main__":
    sys.exit(main())
