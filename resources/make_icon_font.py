#!/usr/bin/python3
"""Builds resources/icons.ttf, the interface's icon font: the few Lucide icons
(ISC licence) the program shows, each at the private-use code point the tool
table and the Tools window use.

    npm pack lucide-static && tar xzf lucide-static-*.tgz
    /usr/bin/python3 resources/make_icon_font.py package resources/icons.ttf

Needs python3-fonttools. The glyphs are taken by icon name through the
package's name-to-code-point map (font/codepoints.json) and placed at our own
code points, whatever the package's numbering."""
import json
import pathlib
import sys

from fontTools import subset
from fontTools.ttLib import TTFont

# Our code point: (the icon's meaning, its Lucide name and older aliases).
ICONS = {
    0xE1F9: ("freehand", ["pencil"]),
    0xE345: ("dotted freehand", ["circle-dot"]),
    0xE495: ("airbrush", ["spray-can"]),
    0xE51D: ("line", ["slash"]),
    0xE38B: ("curve", ["spline"]),
    0xE167: ("rectangle", ["square"]),
    0xE076: ("circle", ["circle"]),
    0xE6B2: ("ellipse", ["ellipse"]),
    0xE52B: ("polygon", ["pentagon"]),
    0xE2E6: ("fill", ["paint-bucket"]),
    0xE13B: ("pick colour", ["pipette"]),
    0xE14E: ("pick up brush", ["scissors"]),
    0xE1CB: ("select rectangle", ["square-dashed", "box-select"]),
    0xE1CE: ("select lasso", ["lasso"]),
    0xE198: ("text", ["type"]),
    0xE11F: ("pointer", ["mouse-pointer"]),
    0xE357: ("magic wand", ["wand-sparkles", "wand-2"]),
    0xE2A1: ("undo", ["undo-2"]),
    0xE2A0: ("redo", ["redo-2"]),
    0xE13D: ("new layer", ["plus"]),
    0xE09E: ("duplicate layer", ["copy"]),
    0xE18E: ("delete layer", ["trash-2"]),
    0xE070: ("move layer up", ["chevron-up"]),
    0xE06D: ("move layer down", ["chevron-down"]),
    0xE0BA: ("layer visibility", ["eye"]),
    0xE10B: ("layer lock", ["lock"]),
}


def main(package, out):
    package = pathlib.Path(package)
    names = json.loads((package / "font" / "codepoints.json").read_text())
    font = TTFont(package / "font" / "lucide.ttf")
    source_cmap = font.getBestCmap()
    wanted = {}
    for ours, (meaning, candidates) in ICONS.items():
        found = next((names[n] for n in candidates if n in names and names[n] in source_cmap), None)
        if found is None:
            sys.exit(f"No Lucide icon for {meaning} ({', '.join(candidates)}).")
        wanted[ours] = source_cmap[found]
    # The ligature tables (icon names typed as text) are not used, and older
    # fontTools cannot read them.
    for tag in ("GSUB", "GPOS", "GDEF"):
        if tag in font:
            del font[tag]
    # Keep only those glyphs, then point our code points at them.
    options = subset.Options()
    options.glyph_names = True
    options.notdef_outline = True
    options.name_IDs = ["*"]
    options.layout_features = []
    subsetter = subset.Subsetter(options)
    subsetter.populate(glyphs=sorted(set(wanted.values())))
    subsetter.subset(font)
    for table in font["cmap"].tables:
        if table.isUnicode():
            table.cmap = dict(wanted)
    font.save(out)
    print(f"{out}: {len(wanted)} icons, {pathlib.Path(out).stat().st_size} bytes")


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    main(sys.argv[1], sys.argv[2])
