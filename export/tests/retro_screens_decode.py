"""A small decoder of retro machines' screen files, written from their memory
layouts alone, as a second opinion on what our writers and readers make.

Arguments: one or more KIND:WIDTH:HEIGHT:PATH. Prints one JSON list, an
object a file: {"w", "h", "numbers" (hex, one colour number a pixel, rows
from the top)} or {"error"}.

Kinds: scr (Spectrum 6,912 bytes), ulaplus, ulanext, layer2 (256 x 192 rows,
320 x 256 columns, 640 x 256 columns of 4-bit pairs), spr8 and spr4 (16 x 16
patterns laid back into a sheet WIDTH wide), koala, artstudio, degas.
"""
import json
import sys


def be16(b, at):
    return b[at] << 8 | b[at + 1]


def ula_bitmap_byte(b, x, y):
    # Thirds of 64 rows, then the row within the cell, then the cell row.
    return b[(y >> 6) * 2048 + (y & 7) * 256 + ((y >> 3) & 7) * 32 + (x >> 3)]


def ula_screen(b, colour):
    """Pixels of a 256 x 192 ULA screen; colour(attribute, ink bit) gives the number."""
    if len(b) < 6912:
        raise ValueError("a ULA screen needs 6,912 bytes")
    out = bytearray(256 * 192)
    for y in range(192):
        for x in range(256):
            bit = (ula_bitmap_byte(b, x, y) >> (7 - (x & 7))) & 1
            attr = b[6144 + (y >> 3) * 32 + (x >> 3)]
            out[y * 256 + x] = colour(attr, bit)
    return 256, 192, out


def scr(b, w, h):
    if len(b) != 6912:
        raise ValueError("a Spectrum screen is 6,912 bytes")

    def colour(attr, bit):
        bright = 8 if attr & 0x40 else 0
        return (attr & 7 if bit else (attr >> 3) & 7) + bright

    return ula_screen(b, colour)


def ulaplus(b, w, h):
    if len(b) != 6912 + 64:
        raise ValueError("a ULAplus screen is 6,976 bytes")

    def colour(attr, bit):
        group = attr >> 6
        return group * 16 + (attr & 7 if bit else 8 + ((attr >> 3) & 7))

    return ula_screen(b, colour)


def ulanext(b, w, h):
    if len(b) != 6912 + 1 + 512:
        raise ValueError("a ULANext screen is 7,425 bytes")
    mask = b[6912]
    bits = bin(mask).count("1")
    if mask != (1 << bits) - 1 or bits == 0:
        raise ValueError("the ink mask %d is not of the form 2^k - 1" % mask)

    def colour(attr, bit):
        return attr & mask if bit else 128 + (attr >> bits)

    return ula_screen(b, colour)


def layer2(b, w, h):
    out = bytearray(w * h)
    if (w, h) == (256, 192) and len(b) == 49152:
        out[:] = b
    elif (w, h) == (320, 256) and len(b) == 81920:
        for x in range(320):
            for y in range(256):
                out[y * 320 + x] = b[x * 256 + y]
    elif (w, h) == (640, 256) and len(b) == 81920:
        for x in range(0, 640, 2):
            for y in range(256):
                v = b[(x // 2) * 256 + y]
                out[y * 640 + x] = v >> 4
                out[y * 640 + x + 1] = v & 15
    else:
        raise ValueError("no Layer 2 layout of %d x %d in %d bytes" % (w, h, len(b)))
    return w, h, out


def sprites(b, w, h, four):
    size = 128 if four else 256
    if w % 16 or h % 16 or len(b) != (w // 16) * (h // 16) * size:
        raise ValueError("%d bytes are not the %d x %d sheet's patterns" % (len(b), w, h))
    out = bytearray(w * h)
    across = w // 16
    for n in range(len(b) // size):
        left, top = (n % across) * 16, (n // across) * 16
        for p in range(256):
            if four:
                v = b[n * size + p // 2]
                v = v >> 4 if p % 2 == 0 else v & 15
            else:
                v = b[n * size + p]
            out[(top + p // 16) * w + left + p % 16] = v
    return w, h, out


def koala(b, w, h):
    if len(b) != 10003 or b[0] != 0x00 or b[1] != 0x60:
        raise ValueError("a Koala picture is 10,003 bytes loaded at $6000")
    bitmap, screen, colours = 2, 8002, 9002
    background = b[10002] & 15
    out = bytearray(160 * 200)
    for y in range(200):
        for x in range(160):
            i = (y // 8) * 40 + x // 4
            pair = (b[bitmap + 8 * i + y % 8] >> (6 - 2 * (x % 4))) & 3
            out[y * 160 + x] = (background, b[screen + i] >> 4, b[screen + i] & 15, b[colours + i] & 15)[pair]
    return 160, 200, out


def artstudio(b, w, h):
    if len(b) != 9009 or b[0] != 0x00 or b[1] != 0x20:
        raise ValueError("an Art Studio picture is 9,009 bytes loaded at $2000")
    out = bytearray(320 * 200)
    for y in range(200):
        for x in range(320):
            i = (y // 8) * 40 + x // 8
            bit = (b[2 + 8 * i + y % 8] >> (7 - x % 8)) & 1
            s = b[8002 + i]
            out[y * 320 + x] = s >> 4 if bit else s & 15
    return 320, 200, out


def packbits(b, at, want):
    out = bytearray()
    while len(out) < want:
        n = b[at]
        at += 1
        if n < 128:
            out += b[at:at + n + 1]
            at += n + 1
        elif n != 128:
            out += bytes([b[at]]) * (257 - n)
            at += 1
    if len(out) != want:
        raise ValueError("a packed row runs past its end")
    return out, at


def degas(b, w, h):
    word = be16(b, 0)
    resolution, packed = word & 3, bool(word & 0x8000)
    width, height, planes = ((320, 200, 4), (640, 200, 2), (640, 400, 1))[resolution]
    out = bytearray(width * height)
    at = 34
    for y in range(height):
        if packed:
            rows = []
            for _ in range(planes):
                row, at = packbits(b, at, width // 8)
                rows.append(row)
            for x in range(width):
                out[y * width + x] = sum(((rows[p][x >> 3] >> (7 - (x & 7))) & 1) << p for p in range(planes))
        else:
            for group in range(width // 16):
                words = [be16(b, at + 2 * p) for p in range(planes)]
                at += 2 * planes
                for i in range(16):
                    out[y * width + group * 16 + i] = sum(((words[p] >> (15 - i)) & 1) << p for p in range(planes))
    if not packed and at != 32034:
        raise ValueError("a Degas body is 32,000 bytes")
    return width, height, out


KINDS = {
    "scr": scr,
    "ulaplus": ulaplus,
    "ulanext": ulanext,
    "layer2": layer2,
    "spr8": lambda b, w, h: sprites(b, w, h, False),
    "spr4": lambda b, w, h: sprites(b, w, h, True),
    "koala": koala,
    "artstudio": artstudio,
    "degas": degas,
}


def main():
    results = []
    for argument in sys.argv[1:]:
        kind, w, h, path = argument.split(":", 3)
        try:
            with open(path, "rb") as f:
                data = f.read()
            width, height, numbers = KINDS[kind](data, int(w), int(h))
            results.append({"w": width, "h": height, "numbers": bytes(numbers).hex()})
        except Exception as e:  # noqa: BLE001 - the test shows what went wrong
            results.append({"error": "%s: %s" % (kind, e)})
    print(json.dumps(results))


if __name__ == "__main__":
    main()
