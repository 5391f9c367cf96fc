#!/usr/bin/python3
"""An independent reader of a .qrx project file of the current version.

Walks every block in file order with nothing but struct and prints what it
found as JSON, so the C++ test can compare it with the document it wrote.
Made for files without a tile map, 3D-model assets or reference images; it
stops with an error on anything it does not expect.
Usage: project_layout.py FILE
"""
import json
import struct
import sys


class Reader:
    def __init__(self, data):
        self.data = data
        self.pos = 0

    def take(self, n):
        if self.pos + n > len(self.data):
            raise ValueError("cut off at %d (wanted %d bytes)" % (self.pos, n))
        b = self.data[self.pos:self.pos + n]
        self.pos += n
        return b

    def u8(self):
        return self.take(1)[0]

    def u16(self):
        return struct.unpack("<H", self.take(2))[0]

    def s16(self):
        return struct.unpack("<h", self.take(2))[0]

    def u32(self):
        return struct.unpack("<I", self.take(4))[0]

    def s32(self):
        return struct.unpack("<i", self.take(4))[0]

    def f32(self):
        return struct.unpack("<f", self.take(4))[0]

    def string(self):
        return self.take(self.u32()).decode("utf-8")

    def rgb(self):
        return list(self.take(3))


def read_objects(r):
    objects = []
    for _ in range(r.u16()):
        o = {"kind": r.u8(), "visible": r.u8(), "x": r.s32(), "y": r.s32(), "text": r.string()}
        o["font"] = r.u8()
        r.take(3)  # scale, letter and line spacing
        o["colour"] = r.u16()
        o["rgba"] = r.u32()
        o["fontName"] = r.string()
        r.take(2 + 1 + 1)  # size, flags, alignment
        r.take(2 + 2 + 1 + 4 * 2)  # stretches, flags, shear, bend, tilt, turn
        o["rotation"] = r.u16() - 32768
        o["shape"] = r.u8()
        o["width"] = r.u16()
        o["height"] = r.u16()
        r.take(2)  # filled, thickness
        o["model"] = r.u32()
        r.take(7 * 4 + 2 + 1 + 2)  # floats, animation, flags, outline
        parts = r.u16()
        r.take(28 * parts + parts)
        o["parts"] = parts
        objects.append(o)
    return objects


def read_filter(r):
    f = {"kind": r.u8(), "a": r.f32(), "b": r.f32(), "c": r.f32(), "n": r.u16()}
    r.take(1 + 4 + 1 + 16)
    f["curve"] = [r.f32() for _ in range(r.u16())]
    side = r.u16()
    f["lut"] = r.string()
    f["lutSide"] = side
    if side:
        r.u32()
        r.take(3 * side ** 3 * 2)
    return f


def main():
    data = open(sys.argv[1], "rb").read()
    r = Reader(data)
    out = {"magic": r.take(4).decode("latin-1"), "version": r.u32()}
    # Block 1, the machine.
    out["group"] = r.string()
    out["machine"] = r.string()
    out["model"] = r.u8()
    r.u8()
    out["table"] = [r.rgb() for _ in range(r.u16())]
    out["exports"] = r.string()
    r.take(3 + 2 + 1 + 1 + 2)
    # Block 2, the screen mode.
    out["mode"] = r.string()
    out["width"] = r.u32()
    out["height"] = r.u32()
    r.take(1 + 1 + 2 + 1 + 1 + 1 + 2 + 2 + 2 + 1)
    w, h = out["width"], out["height"]
    # Block 3, palettes.
    count = r.u16()
    out["colours"] = count
    out["seeThrough"] = r.u8()
    palettes = []
    for _ in range(r.u16()):
        p = {"name": r.string(), "colours": [r.rgb() for _ in range(count)], "cycles": []}
        for _ in range(r.u16()):
            c = {"first": r.u8(), "last": r.u8(), "steps": r.u16(), "flags": r.u8(),
                 "kind": r.u8()}
            r.take(1 + 2 + 1 + 4)
            c["name"] = r.string()
            c["slots"] = list(r.take(r.u16()))
            c["list"] = [r.rgb() for _ in range(r.u16())]
            r.take(1 + 4 + 2 + 2)
            c["hueSteps"] = r.u16()
            p["cycles"].append(c)
        palettes.append(p)
    # Block 4, bank colours.
    for p in palettes:
        p["bank"] = [r.rgb() for _ in range(r.u16())]
    out["palettes"] = palettes
    # Block 5, layers.
    n = r.u16()
    out["currentLayer"] = r.u16()
    layers = []
    true_colour = False
    for _ in range(n):
        layer = {"name": r.string(), "flags": r.u8()}
        layer["pixelsSum"] = sum(r.take(w * h))
        if layer["flags"] & 4:
            true_colour = True
            layer["rgbaSum"] = sum(r.take(4 * w * h))
        if layer["flags"] & 8:
            layer["objects"] = read_objects(r)
        if layer["flags"] & 16:
            layer["filter"] = read_filter(r)
        layers.append(layer)
    out["layers"] = layers
    # Block 6, the session-state flags and sub-blocks.
    flags = r.u8()
    out["flags"] = flags
    if flags & 1:
        out["stencilOn"] = r.u8()
        out["stencil"] = list(r.take(32))
    if flags & 2:
        x0, y0, x1, y1 = r.s32(), r.s32(), r.s32(), r.s32()
        out["selection"] = [x0, y0, x1, y1]
        bits = (x1 - x0 + 1) * (y1 - y0 + 1)
        mask = r.take((bits + 7) // 8)
        out["selected"] = sum(bin(b).count("1") for b in mask)
    if flags & 4:
        raise ValueError("tile maps are not read here")
    if flags & 8:
        frames = r.u16()
        current = r.u16()
        out["currentFrame"] = current
        out["durations"] = [r.u16() for _ in range(frames)]
        cels = 0
        for f in range(frames):
            if f == current:
                continue
            for layer in layers:
                if layer["flags"] & 8:
                    read_objects(r)
                if true_colour and r.u8():
                    r.take(4 * w * h)
                if r.u8():
                    r.take(w * h)
                    cels += 1
        out["storedCels"] = cels
        own = []
        for f in range(frames):
            has = r.u8()
            own.append(has)
            if has and f != current:
                r.take(3 * r.u16())
        if own[current]:
            out["stashed"] = r.u16()
            r.take(3 * out["stashed"])
        out["framePalettes"] = own
    if flags & 128:
        mw, mh, out["mixerSetting"] = r.u16(), r.u16(), r.u8()
        out["mixer"] = [mw, mh]
        r.take(3 * mw * mh)
    if flags & 64:
        layouts = []
        for _ in range(r.u16()):
            v = {"zoom": r.u16(), "panX": r.s32() / 16.0, "panY": r.s32() / 16.0,
                 "flags": r.u8(), "paletteSet": r.u16()}
            v["hidden"] = [r.u32() for _ in range(r.u16())]
            layouts.append(v)
        out["layouts"] = layouts
    if flags & 32:
        embedded = []
        for _ in range(r.u16()):
            name = r.string()
            embedded.append([name, len(r.take(r.u32()))])
        out["embedded"] = embedded
    if flags & 16:
        out["frameRate"] = r.u16()
        out["hardware"] = r.string()
        sprites = []
        for _ in range(r.u16()):
            s = {"name": r.string(), "origin": [r.s32(), r.s32()]}
            s["cels"] = [[r.u16() for _ in range(5)] for _ in range(r.u16())]
            poses = []
            for _ in range(r.u16()):
                name = r.string()
                pieces = r.u16()
                r.take(7 * pieces)
                poses.append([name, pieces])
            s["poses"] = poses
            animations = []
            for _ in range(r.u16()):
                name = r.string()
                loop = r.u8()
                steps = r.u16()
                for _ in range(steps):
                    r.take(2 + 2 + 2 + 2 + 2)
                    r.take(6 * r.u16())
                animations.append([name, loop, steps])
            s["animations"] = animations
            sprites.append(s)
        out["sprites"] = sprites
    # Block 7, HAM.
    out["ham"] = [r.u8(), r.u8()]
    # Block 8, copper.
    r.u8()
    changes = r.u32()
    r.take(6 * changes)
    r.u16()
    r.take(6 * changes)
    out["copperChanges"] = changes
    # Block 9, 3D-model assets.
    if r.u16() != 0:
        raise ValueError("model assets are not read here")
    # Blocks 10 to 13, cel fields.
    boxes = []
    for _ in range(r.u32()):
        boxes.append([r.u16(), r.u16(), r.u16(), r.u16(), r.u16(), r.u16(), r.u8()])
    out["boxes"] = boxes
    out["celNames"] = [[r.u16(), r.u16(), r.string()] for _ in range(r.u32())]
    outlines = []
    for _ in range(r.u32()):
        s, c, k = r.u16(), r.u16(), r.u16()
        outlines.append([s, c, [[r.s16(), r.s16()] for _ in range(k)]])
    out["outlines"] = outlines
    out["borders"] = [[r.u16() for _ in range(6)] for _ in range(r.u32())]
    # Block 14, opacity and blend mode.
    out["blend"] = [[r.u16(), r.u8(), r.u8()] for _ in range(r.u16())]
    # Block 15, wrap-around.
    out["wrap"] = r.u8()
    # Block 16, property texts.
    r.string()
    r.string()
    for _ in range(r.u32()):
        r.u32()
        r.string()
    r.string()
    for _ in range(r.u16()):
        r.string()
    # Block 17, terrain sets; block 18, reference images; block 19, templates.
    r.string()
    if r.u16() != 0:
        raise ValueError("reference images are not read here")
    r.string()
    # Block 20, the palette from before true colour; 21, the palette lock.
    n = r.u16()
    r.u8()
    r.take(3 * n)
    out["lockedColours"] = r.u16()
    # Blocks 22 and 23, tile animations and collisions.
    for _ in range(r.u32()):
        r.u32()
        r.take(8 * r.u32())
    for _ in range(r.u32()):
        r.u32()
        r.string()
    # Block 24, each palette set's alphas.
    for _ in range(r.u16()):
        r.take(r.u16())
    # Block 25, the map layers' tints and an infinite map's place.
    out["tints"] = [r.string() for _ in range(r.u16())]
    out["infinite"] = [r.u8()] + [r.s32() for _ in range(6)]
    # Block 26, where the map layers draw their tiles from their cells.
    out["tile_offsets"] = [[r.s32(), r.s32()] for _ in range(r.u16())]
    out["end"] = r.pos
    out["size"] = len(data)
    print(json.dumps(out))


if __name__ == "__main__":
    try:
        main()
    except Exception as e:  # the test reports the message
        print(json.dumps({"error": str(e)}))
        sys.exit(1)
