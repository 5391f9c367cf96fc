#!/usr/bin/python3
"""Writes base/pixel_font_glyphs.inc, the glyph tables of the three
built-in pixel fonts, from Debian's fonts-spleen PCF files rendered through
FreeType (python3-freetype). Run once after the fonts change:

    /usr/bin/python3 base/tools/make_pixel_fonts.py

With --dump it prints every glyph instead, one line a glyph
("size code-point bits"), which the pixel-font test compares with the
tables compiled into the program.
"""
import os
import sys

import freetype

FONT_DIR = "/usr/share/fonts/X11/misc"
SIZES = [(5, 8), (6, 12), (8, 16)]
CODE_POINTS = list(range(32, 127)) + list(range(160, 256))


def render(width, height):
    """The font's ascent and, for every code point, its cell as a string of
    '0' and '1', row by row from the top."""
    face = freetype.Face(os.path.join(FONT_DIR, "spleen-%dx%d.pcf.gz" % (width, height)))
    face.set_pixel_sizes(width, height)
    ascent = face.size.ascender >> 6
    descent = -(face.size.descender >> 6)
    if ascent + descent != height:
        sys.exit("spleen %dx%d: ascent %d and descent %d do not make the cell" % (width, height, ascent, descent))
    glyphs = {}
    for cp in CODE_POINTS:
        if face.get_char_index(cp) == 0:
            sys.exit("spleen %dx%d has no glyph for %d" % (width, height, cp))
        face.load_char(chr(cp), freetype.FT_LOAD_RENDER | freetype.FT_LOAD_TARGET_MONO)
        g = face.glyph
        bm = g.bitmap
        if (g.advance.x >> 6) != width:
            sys.exit("spleen %dx%d: glyph %d advances %d" % (width, height, cp, g.advance.x >> 6))
        cell = [["0"] * width for _ in range(height)]
        for r in range(bm.rows):
            for c in range(bm.width):
                byte = bm.buffer[r * bm.pitch + c // 8]
                if byte & (0x80 >> (c % 8)):
                    x, y = g.bitmap_left + c, ascent - g.bitmap_top + r
                    if 0 <= x < width and 0 <= y < height:
                        cell[y][x] = "1"
        glyphs[cp] = "".join("".join(row) for row in cell)
    return ascent, descent, glyphs


def main():
    fonts = [render(w, h) for w, h in SIZES]
    if "--dump" in sys.argv:
        for (w, h), (_, _, glyphs) in zip(SIZES, fonts):
            for cp in CODE_POINTS:
                print("%dx%d %d %s" % (w, h, cp, glyphs[cp]))
        return
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "pixel_font_glyphs.inc")
    with open(out, "w", encoding="ascii") as f:
        f.write("// Written by base/tools/make_pixel_fonts.py from the Spleen bitmap fonts\n")
        f.write("// (BSD 2-Clause licence); do not edit by hand.\n")
        f.write("// One cell a glyph, '1' ink, row by row from the top; code points 32..126, 160..255.\n")
        for (w, h), (ascent, descent, glyphs) in zip(SIZES, fonts):
            f.write("static const char* const kSpleen%dx%d[%d] = {\n" % (w, h, len(CODE_POINTS)))
            for cp in CODE_POINTS:
                f.write('    "%s",  // %d\n' % (glyphs[cp], cp))
            f.write("};\n")


if __name__ == "__main__":
    main()
