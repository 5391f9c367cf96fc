#!/usr/bin/python3
"""Parses a Godot 4 text resource (.tres) by the grammar of Godot's text
resource format, checks that it is a sound SpriteFrames resource, and prints
its animations as JSON.

    tres_judge.py FRAMES.tres OUT.json

The format: a heading [gd_resource type="..." load_steps=N format=3], then
[ext_resource ...] and [sub_resource ...] sections and one [resource]
section. A heading's attributes are key=value pairs; under a heading every
property is `key = value`, where a value is a Variant written as Godot
writes it: numbers, "strings" with backslash escapes, &"string names",
^"node paths", true, false, null, constructors such as Rect2(0, 0, 16, 16),
Vector2(1, 2), ExtResource("id") and SubResource("id"), arrays [a, b] (also
typed: Array[int]([1, 2])) and dictionaries {key: value}. A value may run
over several lines. Lines starting with ";" are comments.

Output: {"texture": path, "animations": [{"name", "speed", "loop", "frames":
[{"duration", "region": [x, y, w, h], "margin": [x, y, w, h] or null}]}]}.
Exit status 0, or 1 with the first fault on stderr.
"""
import json
import math
import re
import sys


class Fault(Exception):
    pass


class StringName(str):
    pass


class Call:
    def __init__(self, name, args):
        self.name = name
        self.args = args

    def __repr__(self):
        return "%s(%r)" % (self.name, self.args)


ESCAPES = {"n": "\n", "t": "\t", "r": "\r", "\\": "\\", '"': '"', "'": "'", "b": "\b", "f": "\f", "a": "\a", "v": "\v"}
PROPERTY = re.compile(r"[A-Za-z0-9_/]+")
NUMBER = re.compile(r"-?([0-9]+(\.[0-9]*)?([eE][-+]?[0-9]+)?|\.[0-9]+([eE][-+]?[0-9]+)?)")
IDENT = re.compile(r"[A-Za-z_][A-Za-z_0-9]*")


class Reader:
    def __init__(self, text):
        self.text = text
        self.at = 0
        self.depth = 0

    def blanks(self):
        while self.at < len(self.text):
            c = self.text[self.at]
            if c in " \t\r\n":
                self.at += 1
            elif c == ";":
                while self.at < len(self.text) and self.text[self.at] != "\n":
                    self.at += 1
            else:
                break

    def peek(self):
        self.blanks()
        return self.text[self.at] if self.at < len(self.text) else ""

    def expect(self, c):
        if self.peek() != c:
            raise Fault("%r expected at %d, found %r" % (c, self.at, self.text[self.at:self.at + 20]))
        self.at += 1

    def string(self):
        self.expect('"')
        out = []
        while True:
            if self.at >= len(self.text):
                raise Fault("an unclosed string")
            c = self.text[self.at]
            self.at += 1
            if c == '"':
                return "".join(out)
            if c == "\\":
                e = self.text[self.at]
                self.at += 1
                if e == "u":
                    out.append(chr(int(self.text[self.at:self.at + 4], 16)))
                    self.at += 4
                elif e in ESCAPES:
                    out.append(ESCAPES[e])
                else:
                    raise Fault("an unknown escape \\%s" % e)
            else:
                out.append(c)

    def value(self):
        self.depth += 1
        if self.depth > 64:
            raise Fault("nesting too deep")
        try:
            return self.value_inner()
        finally:
            self.depth -= 1

    def value_inner(self):
        c = self.peek()
        if c == '"':
            return self.string()
        if c == "&":
            self.at += 1
            return StringName(self.string())
        if c == "^":
            self.at += 1
            return ("NodePath", self.string())
        if c == "[":
            return self.sequence("[", "]")
        if c == "{":
            self.at += 1
            result = []
            if self.peek() == "}":
                self.at += 1
                return result
            while True:
                key = self.value()
                self.expect(":")
                result.append((key, self.value()))
                if self.peek() == ",":
                    self.at += 1
                    if self.peek() == "}":
                        self.at += 1
                        return result
                    continue
                self.expect("}")
                return result
        number = NUMBER.match(self.text, self.at)
        if number:
            self.at = number.end()
            t = number.group(0)
            if re.fullmatch(r"-?[0-9]+", t):
                return int(t)
            return float(t)
        ident = IDENT.match(self.text, self.at)
        if not ident:
            raise Fault("a value expected at %d: %r" % (self.at, self.text[self.at:self.at + 20]))
        self.at = ident.end()
        name = ident.group(0)
        if name in ("inf", "nan", "inf_neg"):
            return {"inf": math.inf, "nan": math.nan, "inf_neg": -math.inf}[name]
        if name in ("true", "false"):
            return name == "true"
        if name == "null":
            return None
        if self.peek() == "[":  # a typed array: Array[Type]([...])
            self.sequence("[", "]")
        if self.peek() != "(":
            raise Fault("a bare word %r" % name)
        return Call(name, self.sequence("(", ")"))

    def sequence(self, open_, close):
        self.expect(open_)
        items = []
        if self.peek() == close:
            self.at += 1
            return items
        while True:
            items.append(self.value())
            if self.peek() == ",":
                self.at += 1
                if self.peek() == close:
                    self.at += 1
                    return items
                continue
            self.expect(close)
            return items


def parse_resource(text):
    """The sections as (tag, attributes, properties), in file order."""
    sections = []
    r = Reader(text)
    while r.peek():
        if r.peek() != "[":
            if not sections:
                raise Fault("text before the first heading")
            key = PROPERTY.match(r.text, r.at)
            if not key:
                raise Fault("a property name expected at %d" % r.at)
            r.at = key.end()
            name = key.group(0)
            r.expect("=")
            props = sections[-1][2]
            if name in props:
                raise Fault("the property %r twice in one section" % name)
            props[name] = r.value()
            continue
        r.at += 1
        tag = IDENT.match(r.text, r.at)
        if not tag:
            raise Fault("a heading without a tag")
        r.at = tag.end()
        attrs = {}
        while r.peek() != "]":
            key = IDENT.match(r.text, r.at)
            if not key:
                raise Fault("an attribute name expected at %d" % r.at)
            r.at = key.end()
            r.expect("=")
            attrs[key.group(0)] = r.value()
        r.at += 1
        sections.append((tag.group(0), attrs, {}))
    return sections


def check_sprite_frames(sections):
    if not sections or sections[0][0] != "gd_resource":
        raise Fault("the first heading is not gd_resource")
    head = sections[0][1]
    if head.get("type") != "SpriteFrames" or head.get("format") != 3:
        raise Fault("not a format 3 SpriteFrames resource: %r" % head)
    ext, sub, resource = {}, {}, None
    for tag, attrs, props in sections[1:]:
        if tag == "ext_resource":
            if attrs.get("id") in ext:
                raise Fault("the ext_resource id %r twice" % attrs.get("id"))
            ext[attrs["id"]] = attrs
        elif tag == "sub_resource":
            if attrs.get("id") in sub:
                raise Fault("the sub_resource id %r twice" % attrs.get("id"))
            sub[attrs["id"]] = (attrs, props)
        elif tag == "resource":
            if resource is not None:
                raise Fault("two [resource] sections")
            resource = props
        else:
            raise Fault("an unknown heading " + tag)
    if resource is None:
        raise Fault("no [resource] section")
    if "load_steps" in head and head["load_steps"] != len(ext) + len(sub) + 1:
        raise Fault("load_steps=%d for %d resources" % (head["load_steps"], len(ext) + len(sub) + 1))

    def region_of(call, what):
        if not isinstance(call, Call) or call.name != "Rect2" or len(call.args) != 4:
            raise Fault(what + " is not a Rect2")
        return [float(a) for a in call.args]

    def texture_of(ref):
        if not isinstance(ref, Call) or ref.name != "SubResource" or len(ref.args) != 1:
            raise Fault("a frame's texture is not a SubResource: %r" % ref)
        if ref.args[0] not in sub:
            raise Fault("SubResource(%r) names no sub_resource" % ref.args[0])
        attrs, props = sub[ref.args[0]]
        if attrs.get("type") != "AtlasTexture":
            raise Fault("a frame's texture is a " + str(attrs.get("type")))
        atlas = props.get("atlas")
        if not isinstance(atlas, Call) or atlas.name != "ExtResource" or atlas.args[0] not in ext:
            raise Fault("an AtlasTexture whose atlas names no ext_resource")
        if "Texture" not in ext[atlas.args[0]].get("type", ""):
            raise Fault("an AtlasTexture whose atlas is not a texture")
        region = region_of(props.get("region"), "a region")
        if region[2] <= 0 or region[3] <= 0 or region[0] < 0 or region[1] < 0:
            raise Fault("an empty or negative region %r" % region)
        margin = region_of(props["margin"], "a margin") if "margin" in props else None
        return ext[atlas.args[0]]["path"], region, margin

    animations = resource.get("animations")
    if not isinstance(animations, list):
        raise Fault("animations is not an array")
    out, names, paths = [], set(), set()
    for a in animations:
        if not isinstance(a, list):
            raise Fault("an animation is not a dictionary")
        d = dict(a)
        if len(d) != len(a) or set(d) != {"frames", "loop", "name", "speed"}:
            raise Fault("an animation with the keys %r" % [k for k, _ in a])
        if not isinstance(d["name"], StringName):
            raise Fault("an animation name that is not a StringName")
        if d["name"] in names:
            raise Fault("the animation %r twice" % d["name"])
        names.add(d["name"])
        if not isinstance(d["loop"], bool):
            raise Fault("loop is not a bool")
        speed = d["speed"]
        if isinstance(speed, bool) or not isinstance(speed, (int, float)) or not math.isfinite(speed) or speed <= 0:
            raise Fault("a speed of %r" % (speed,))
        frames = []
        for f in d["frames"]:
            fd = dict(f)
            if set(fd) != {"duration", "texture"}:
                raise Fault("a frame with the keys %r" % list(fd))
            duration = fd["duration"]
            if isinstance(duration, bool) or not isinstance(duration, (int, float)) or not duration > 0:
                raise Fault("a frame duration of %r" % (duration,))
            path, region, margin = texture_of(fd["texture"])
            paths.add(path)
            frames.append({"duration": float(duration), "region": region, "margin": margin})
        out.append({"name": str(d["name"]), "speed": float(speed), "loop": d["loop"], "frames": frames})
    if len(paths) > 1:
        raise Fault("frames from several textures")
    return {"texture": paths.pop() if paths else None, "animations": out}


def main():
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    with open(sys.argv[1], "rb") as f:
        text = f.read().decode("utf-8")
    try:
        result = check_sprite_frames(parse_resource(text))
    except (Fault, KeyError, IndexError, ValueError) as fault:
        print("tres_judge: %s" % fault, file=sys.stderr)
        return 1
    with open(sys.argv[2], "w") as f:
        json.dump(result, f)
    return 0


if __name__ == "__main__":
    sys.exit(main())
