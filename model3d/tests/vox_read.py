"""Reads a MagicaVoxel .vox file as its published description gives it and
prints JSON: every model's size and voxels [x, y, z, colour] and the palette's
colours 1 to 255 as [r, g, b]."""
import json
import struct
import sys

data = open(sys.argv[1], "rb").read()
assert data[:4] == b"VOX ", "magic"
assert data[8:12] == b"MAIN", "main"
content, children = struct.unpack_from("<II", data, 12)
at = 20 + content
end = at + children
assert end == len(data), "MAIN's children size"
models, sizes, palette = [], [], None
while at < end:
    cid = data[at:at + 4]
    n, m = struct.unpack_from("<II", data, at + 4)
    body = data[at + 12:at + 12 + n]
    assert len(body) == n, "chunk runs past the file"
    if cid == b"SIZE":
        sizes.append(list(struct.unpack_from("<iii", body, 0)))
    elif cid == b"XYZI":
        (count,) = struct.unpack_from("<I", body, 0)
        assert n == 4 + 4 * count, "XYZI size"
        models.append({"size": sizes[-1], "voxels": [list(body[4 + 4 * i:8 + 4 * i]) for i in range(count)]})
    elif cid == b"RGBA":
        assert n == 1024
        palette = [list(body[4 * i:4 * i + 3]) for i in range(255)]
    at += 12 + n + m
assert at == end
print(json.dumps({"models": models, "palette": palette}))
