#!/usr/bin/python3
# Draws the splash picture (resources/splash.png) and the window icon
# (resources/icon.png). Run from the resources folder: /usr/bin/python3 make_art.py
from PIL import Image, ImageDraw, ImageFont
W, H = 860, 430
# Ordered-dither gradient sky, drawn at a quarter size and blown up for the pixel look.
small = Image.new("RGB", (W // 4, H // 4))
bayer = [[0, 8, 2, 10], [12, 4, 14, 6], [3, 11, 1, 9], [15, 7, 13, 5]]
top, bottom = (24, 20, 56), (92, 40, 96)
levels = 6
for y in range(small.height):
    t = y / (small.height - 1)
    for x in range(small.width):
        v = t * (levels - 1) + (bayer[y % 4][x % 4] + 0.5) / 16 - 0.5
        k = max(0, min(levels - 1, round(v))) / (levels - 1)
        small.putpixel((x, y), tuple(round(a + (b - a) * k) for a, b in zip(top, bottom)))
img = small.resize((W, H), Image.NEAREST)
d = ImageDraw.Draw(img)
font = ImageFont.load_default()
def big_text(text, scale, fill, shadow=None):
    w = int(d.textlength(text, font=font)) + 2
    layer = Image.new("L", (w, 12), 0)
    ImageDraw.Draw(layer).text((1, 0), text, font=font, fill=255)
    layer = layer.resize((w * scale, 12 * scale), Image.NEAREST)
    return layer
title = big_text("Quorel", 12, None)
tx, ty = (W - title.width) // 2, 90
img.paste((20, 12, 36), (tx + 12, ty + 12), title)
img.paste((255, 214, 102), (tx, ty), title)
sub = big_text("pixel art  sprites  animation  tile maps", 2, None)
img.paste((230, 220, 255), ((W - sub.width) // 2, 270), sub)
colours = [(0,0,0),(255,255,255),(136,136,136),(68,68,68),(187,187,187),(204,34,34),(238,136,51),
           (238,221,68),(68,170,51),(34,85,34),(51,170,221),(34,68,170),(102,51,153),(221,102,170),
           (136,85,51),(238,187,153)]
sw = 40
x0 = (W - sw * 16) // 2
for i, c in enumerate(colours):
    d.rectangle([x0 + i * sw, 340, x0 + (i + 1) * sw - 1, 364], fill=c)
img.save("splash.png", optimize=True)
# The window icon: a Q on the palette's blue.
icon = Image.new("RGBA", (16, 16), (0, 0, 0, 0))
di = ImageDraw.Draw(icon)
di.rectangle([0, 0, 15, 15], fill=(34, 68, 170, 255))
di.rectangle([1, 1, 14, 14], fill=(51, 170, 221, 255))
q = big_text("Q", 1, None)
icon.paste((255, 214, 102, 255), (4, 2), q)
icon.resize((64, 64), Image.NEAREST).save("icon.png", optimize=True)
