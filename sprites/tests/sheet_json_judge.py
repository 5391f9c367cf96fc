#!/usr/bin/env python3
"""An outside reader of sprite-sheet JSON, written from the published layouts
of TexturePacker's JSON (hash and array), Phaser 3's multi-atlas and
Aseprite's sheet export, using nothing but Python's json module.

    sheet_json_judge.py FORM FILE      FORM: hash, array, phaser or aseprite

Checks that every member an engine's loader needs is there with the right
kind of value, then prints what an engine would take from the file, one
line a frame. A rotated frame is read as the engines' published loaders read
it (PixiJS's Spritesheet parser, Phaser 3's JSON parsers): "frame" gives its
size upright, the same as "spriteSourceSize", and the rectangle cut from the
sheet is "frame" with "w" and "h" exchanged:

    frame <page> <name> <x> <y> <w> <h> <rotated 0/1>     (tab between fields)

(x, y, w, h: the rectangle an engine cuts from the sheet picture) and,
for Aseprite, one line a tag: tag <name> <from> <to> <direction>. Exits 1
with the problems on standard error when a check fails.
"""
import json
import sys

problems = []


def need(cond, what):
    if not cond:
        problems.append(what)
    return cond


def is_int(v):
    return isinstance(v, int) and not isinstance(v, bool)


def is_num(v):
    return isinstance(v, (int, float)) and not isinstance(v, bool)


def rect(obj, keys, where):
    if not need(isinstance(obj, dict), where + " is not an object"):
        return None
    for k in keys:
        need(is_int(obj.get(k)), "%s has no whole number %r" % (where, k))
    return obj


def check_frame(name, f, size, where):
    """The members TexturePacker writes for a frame and Phaser's and
    Aseprite's loaders read."""
    if not need(isinstance(f, dict), where + " is not an object"):
        return None
    fr = rect(f.get("frame"), "xywh", where + ".frame")
    need(isinstance(f.get("rotated"), bool), where + ".rotated is not true or false")
    need(isinstance(f.get("trimmed"), bool), where + ".trimmed is not true or false")
    sss = rect(f.get("spriteSourceSize"), "xywh", where + ".spriteSourceSize")
    src = rect(f.get("sourceSize"), "wh", where + ".sourceSize")
    if problems:
        return None
    rotated = f["rotated"]
    need((fr["w"], fr["h"]) == (sss["w"], sss["h"]), where + ": frame and spriteSourceSize disagree on the size")
    cut_w, cut_h = (fr["h"], fr["w"]) if rotated else (fr["w"], fr["h"])
    need(fr["x"] >= 0 and fr["y"] >= 0 and fr["w"] > 0 and fr["h"] > 0, where + ": empty or negative frame")
    need(sss["x"] >= 0 and sss["y"] >= 0 and sss["x"] + sss["w"] <= src["w"] and sss["y"] + sss["h"] <= src["h"],
         where + ": spriteSourceSize lies outside sourceSize")
    if not f["trimmed"]:
        need((sss["x"], sss["y"], sss["w"], sss["h"]) == (0, 0, src["w"], src["h"]),
             where + ": untrimmed but spriteSourceSize is not the whole sourceSize")
    if size and size[0] > 0 and size[1] > 0:
        need(fr["x"] + cut_w <= size[0] and fr["y"] + cut_h <= size[1], where + ": frame outside the sheet")
    if "pivot" in f:
        p = f["pivot"]
        need(isinstance(p, dict) and is_num(p.get("x")) and is_num(p.get("y")), where + ".pivot is not {x, y}")
    if "scale9Borders" in f:
        rect(f["scale9Borders"], "xywh", where + ".scale9Borders")
    polygon = [k for k in ("vertices", "verticesUV", "triangles") if k in f]
    if polygon:
        need(len(polygon) == 3, where + ": vertices, verticesUV and triangles come together")
        if len(polygon) == 3:
            v, uv, t = f["vertices"], f["verticesUV"], f["triangles"]
            need(len(v) == len(uv) and len(v) >= 3, where + ": vertices and verticesUV differ in length")
            for p in v + uv:
                need(isinstance(p, list) and len(p) == 2 and all(is_int(c) for c in p), where + ": a bad point")
            for tri in t:
                need(isinstance(tri, list) and len(tri) == 3 and all(is_int(i) and 0 <= i < len(v) for i in tri),
                     where + ": a bad triangle")
            if not problems:
                for (px, py), (ux, uy) in zip(v, uv):
                    need(ux - fr["x"] == px - sss["x"] and uy - fr["y"] == py - sss["y"],
                         where + ": verticesUV is not vertices moved onto the sheet")
    return (name, fr["x"], fr["y"], cut_w, cut_h, 1 if rotated else 0)


def check_meta(meta, scale_is_text=True):
    if not need(isinstance(meta, dict), "meta is not an object"):
        return None
    for k in ("app", "version", "image", "format"):
        need(isinstance(meta.get(k), str), "meta.%s is not a text" % k)
    size = rect(meta.get("size"), "wh", "meta.size")
    if scale_is_text:
        need(isinstance(meta.get("scale"), str), "meta.scale is not a text")
    return (size["w"], size["h"]) if size else None


def main(argv):
    form, path = argv[1], argv[2]
    with open(path, "rb") as fh:
        data = json.loads(fh.read().decode("utf-8"))
    if not need(isinstance(data, dict), "the root is not an object"):
        return report([])
    frames_out = []
    if form in ("hash", "array", "aseprite"):
        size = check_meta(data.get("meta"))
        frames = data.get("frames")
        if form == "array":
            need(isinstance(frames, list), "frames is not a list")
            entries = []
            for i, f in enumerate(frames if isinstance(frames, list) else []):
                if need(isinstance(f, dict) and isinstance(f.get("filename"), str), "frame %d has no filename" % i):
                    entries.append((f["filename"], f))
        else:
            need(isinstance(frames, dict), "frames is not an object")
            entries = list(frames.items()) if isinstance(frames, dict) else []
        for name, f in entries:
            got = check_frame(name, f, size, "frame %r" % name)
            if got:
                frames_out.append((0,) + got)
            if form == "aseprite" and isinstance(f, dict):
                need(is_int(f.get("duration")) and f["duration"] > 0, "frame %r has no duration" % name)
        if form == "aseprite" and isinstance(data.get("meta"), dict):
            check_aseprite_meta(data["meta"], len(entries))
    elif form == "phaser":
        textures = data.get("textures")
        need(isinstance(textures, list) and textures, "textures is not a list of textures")
        meta = data.get("meta")
        need(isinstance(meta, dict) and isinstance(meta.get("app"), str) and isinstance(meta.get("version"), str),
             "meta has no app and version")
        for t, tex in enumerate(textures if isinstance(textures, list) else []):
            where = "texture %d" % t
            if not need(isinstance(tex, dict), where + " is not an object"):
                continue
            need(isinstance(tex.get("image"), str), where + ".image is not a text")
            need(isinstance(tex.get("format"), str), where + ".format is not a text")
            need(is_num(tex.get("scale")), where + ".scale is not a number")
            size = rect(tex.get("size"), "wh", where + ".size")
            frames = tex.get("frames")
            if not need(isinstance(frames, list), where + ".frames is not a list"):
                continue
            for i, f in enumerate(frames):
                if need(isinstance(f, dict) and isinstance(f.get("filename"), str), "%s frame %d has no filename" % (where, i)):
                    got = check_frame(f["filename"], f, (size["w"], size["h"]) if size else None,
                                      "%s frame %r" % (where, f["filename"]))
                    if got:
                        frames_out.append((t,) + got)
    else:
        problems.append("unknown form " + form)
    names = [f[1] for f in frames_out]
    need(len(set(names)) == len(names), "two frames share a name")
    lines = ["\t".join(["frame"] + [str(v) for v in f]) for f in frames_out]
    if form == "aseprite" and isinstance(data.get("meta"), dict):
        for tag in data["meta"].get("frameTags", []):
            if isinstance(tag, dict):
                lines.append("\t".join(["tag"] + [str(tag.get(k)) for k in ("name", "from", "to", "direction")]))
    return report(lines)


def check_aseprite_meta(meta, count):
    tags = meta.get("frameTags")
    if need(isinstance(tags, list), "meta.frameTags is not a list"):
        for tag in tags:
            ok = need(isinstance(tag, dict) and isinstance(tag.get("name"), str) and is_int(tag.get("from"))
                      and is_int(tag.get("to")), "a tag without name, from and to")
            if ok:
                need(0 <= tag["from"] <= tag["to"] < count, "tag %r outside the frames" % tag["name"])
                need(tag.get("direction") in ("forward", "reverse", "pingpong", "pingpong_reverse"),
                     "tag %r has an unknown direction" % tag["name"])
    slices = meta.get("slices")
    if need(isinstance(slices, list), "meta.slices is not a list"):
        for s in slices:
            if not need(isinstance(s, dict) and isinstance(s.get("name"), str) and isinstance(s.get("color"), str)
                        and isinstance(s.get("keys"), list) and s["keys"], "a slice without name, color and keys"):
                continue
            last = -1
            for key in s["keys"]:
                if not need(isinstance(key, dict) and is_int(key.get("frame")), "slice %r: a key without frame" % s["name"]):
                    continue
                need(last < key["frame"] < count, "slice %r: keys out of order or outside the frames" % s["name"])
                last = key["frame"]
                b = rect(key.get("bounds"), "xywh", "slice %r bounds" % s["name"])
                if "center" in key:
                    c = rect(key["center"], "xywh", "slice %r center" % s["name"])
                    if b and c:
                        need(c["x"] >= 0 and c["y"] >= 0 and c["x"] + c["w"] <= b["w"] and c["y"] + c["h"] <= b["h"],
                             "slice %r: the centre lies outside its bounds" % s["name"])


def report(lines):
    if problems:
        sys.stderr.write("\n".join(problems) + "\n")
        return 1
    sys.stdout.write("".join(line + "\n" for line in lines))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
