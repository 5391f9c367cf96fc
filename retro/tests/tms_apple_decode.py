"""Reads TMS9918 tables, MSX files and Apple II screens back to colour numbers,
from the machines' published layouts, for the encoders' tests.

  tms_apple_decode.py KIND:W:H:PATH ...   prints one JSON list, an entry a
                                           file: "w", "h", "numbers" (one
                                           colour number a pixel as hex) and
                                           "error" (empty when the file reads);
                                           MSX files add what their headers say

Kinds:
  tms     Graphics II pattern table then colour table (6144 bytes each)
  sc2     MSX BLOAD file of video memory (screen 2)
  cas     MSX cassette image with one binary file: its blocks are parsed, its
          machine code is run on a small Z80 subset with the BIOS calls it
          may make, and the video memory it leaves is read as screen 2
  sprites 16 x 16 sprites, W x H of them laid out in reading order: 32
          pattern bytes each, then a colour byte each; 0 where see-through
  multi   multicolour pattern table (1536 bytes) then name table (768)
  hgr     Apple II hi-res page, read as colour pairs (two pixels a colour):
          both dots lit white, neither black, the even one lit violet or
          blue and the odd one green or orange by that dot's palette bit
  gr      Apple II lo-res text page
  dhgr    Apple II double hi-res: auxiliary 8K, then main 8K
"""
import json
import sys

TAPE_HEADER = bytes([0x1F, 0xA6, 0xDE, 0xBA, 0xCC, 0x13, 0x7D, 0x74])


class Bad(Exception):
    pass


def le16(data, at):
    return data[at] | data[at + 1] << 8


def screen2(vram, names=0x1800, patterns=0x0000, colours=0x2000):
    """Graphics II as the chip draws it: the screen's thirds each use their
    own 256 patterns and colours, chosen by the name table."""
    out = bytearray(256 * 192)
    for y in range(192):
        third = y // 64
        for x in range(256):
            name = vram[names + (y // 8) * 32 + x // 8]
            at = (third * 256 + name) * 8 + y % 8
            bits = vram[patterns + at]
            colour = vram[colours + at]
            out[y * 256 + x] = colour >> 4 if bits >> (7 - x % 8) & 1 else colour & 15
    return out


def tables_vram(data):
    if len(data) != 12288:
        raise Bad("Graphics II tables are %d bytes, not 12288" % len(data))
    vram = bytearray(0x4000)
    vram[0:0x1800] = data[0:0x1800]
    for i in range(768):
        vram[0x1800 + i] = i % 256
    vram[0x2000:0x3800] = data[0x1800:]
    return vram


def sprites_shown(vram, attributes=0x1B00):
    for sprite in range(32):
        if vram[attributes + sprite * 4] == 0xD0:
            return sprite
    return 32


def read_sc2(data, entry):
    if len(data) < 7 or data[0] != 0xFE:
        raise Bad("no BLOAD header")
    start, end, run = le16(data, 1), le16(data, 3), le16(data, 5)
    entry.update(start=start, end=end, run=run)
    if len(data) != 7 + end - start + 1:
        raise Bad("the file holds %d bytes, the header says %d" % (len(data) - 7, end - start + 1))
    vram = bytearray(0x4000)
    vram[start:end + 1] = data[7:]
    entry["sprites"] = sprites_shown(vram)
    return screen2(vram)


class Msx:
    """Just enough of an MSX to run a viewer: RAM, 16K of video memory, the
    registers the viewer's instructions use and three BIOS calls."""

    def __init__(self):
        self.ram = bytearray(0x10000)
        self.vram = bytearray(0x4000)
        self.a = self.hl = self.de = self.bc = 0
        self.mode = -1
        self.border = -1
        self.background = -1

    def bios(self, address):
        if address == 0x005F:  # CHGMOD
            self.mode = self.a
            if self.a == 2:  # INIGRP: names 0-255 in each third, no sprites
                for i in range(768):
                    self.vram[0x1800 + i] = i % 256
                for sprite in range(32):
                    self.vram[0x1B00 + sprite * 4] = 0xD0
        elif address == 0x0062:  # CHGCLR: BAKCLR and BDRCLR
            self.background = self.ram[0xF3EA]
            self.border = self.ram[0xF3EB]
        elif address == 0x005C:  # LDIRVM: BC bytes from RAM HL to VRAM DE
            if self.de + self.bc > 0x4000 or self.hl + self.bc > 0x10000:
                raise Bad("LDIRVM past the end of memory")
            self.vram[self.de:self.de + self.bc] = self.ram[self.hl:self.hl + self.bc]
        else:
            raise Bad("a call to %04X, which the viewer shouldn't make" % address)

    def run(self, pc, steps=1000):
        for _ in range(steps):
            op = self.ram[pc]
            word = le16(self.ram, pc + 1)
            if op == 0x3E:
                self.a, pc = self.ram[pc + 1], pc + 2
            elif op == 0x32:
                self.ram[word], pc = self.a, pc + 3
            elif op == 0x21:
                self.hl, pc = word, pc + 3
            elif op == 0x11:
                self.de, pc = word, pc + 3
            elif op == 0x01:
                self.bc, pc = word, pc + 3
            elif op == 0xCD:
                self.bios(word)
                pc += 3
            elif op == 0x18:
                offset = self.ram[pc + 1]
                target = pc + 2 + (offset - 256 if offset > 127 else offset)
                if target == pc:
                    return  # loops on itself: the picture stays
                pc = target
            else:
                raise Bad("opcode %02X at %04X" % (op, pc))
        raise Bad("the viewer never settles")


def read_cas(data, entry):
    if len(data) % 8 != 0:
        raise Bad("a cassette image is whole 8-byte units, this one %d bytes" % len(data))
    headers = [at for at in range(0, len(data), 8) if data[at:at + 8] == TAPE_HEADER]
    if len(headers) != 2 or headers[0] != 0:
        raise Bad("block headers at %s, not two with the first at 0" % headers)
    info = data[8:headers[1]]
    if info[:10] != bytes([0xD0] * 10):
        raise Bad("the first block isn't a binary file's")
    entry["name"] = info[10:16].decode("latin-1")
    if any(info[16:]):
        raise Bad("the file-name block's padding isn't zero")
    block = data[headers[1] + 8:]
    start, end, run = le16(block, 0), le16(block, 2), le16(block, 4)
    entry.update(start=start, end=end, run=run)
    size = end - start + 1
    if size <= 0 or 6 + size > len(block):
        raise Bad("the data block is shorter than its addresses say")
    if any(block[6 + size:]) or len(block) - 6 - size >= 8:
        raise Bad("more than zero padding after the data")
    msx = Msx()
    msx.ram[start:end + 1] = block[6:6 + size]
    msx.run(run)
    entry.update(mode=msx.mode, border=msx.border, background=msx.background, sprites=sprites_shown(msx.vram))
    return screen2(msx.vram)


def read_sprites(data, w, h):
    across, down = w // 16, h // 16
    count = across * down
    if len(data) != count * 33:
        raise Bad("%d bytes for %d sprites" % (len(data), count))
    out = bytearray(w * h)
    for s in range(count):
        pattern = data[s * 32:s * 32 + 32]
        colour = data[count * 32 + s]
        left, top = (s % across) * 16, (s // across) * 16
        for y in range(16):
            for x in range(16):
                # Quarters: top left, bottom left, top right, bottom right.
                byte = pattern[(x // 8) * 16 + y]
                if byte >> (7 - x % 8) & 1:
                    out[(top + y) * w + left + x] = colour
    return out


def read_multi(data):
    if len(data) != 1536 + 768:
        raise Bad("%d bytes, not 2304" % len(data))
    patterns, names = data[:1536], data[1536:]
    out = bytearray(64 * 48)
    for row in range(24):
        for column in range(32):
            name = names[row * 32 + column]
            for half in range(2):
                byte = patterns[name * 8 + (row % 4) * 2 + half]
                y = row * 2 + half
                out[y * 64 + column * 2] = byte >> 4
                out[y * 64 + column * 2 + 1] = byte & 15
    return out


def hires_line(y):
    return (y % 8) * 1024 + ((y // 8) % 8) * 128 + (y // 64) * 40


def check_holes(page):
    for block in range(0, len(page), 128):
        if any(page[block + 120:block + 128]):
            raise Bad("bytes outside the screen at %04X aren't zero" % (block + 120))


def read_hgr(data):
    if len(data) != 8192:
        raise Bad("%d bytes, not 8192" % len(data))
    check_holes(data)
    out = bytearray(280 * 192)
    for y in range(192):
        line = data[hires_line(y):hires_line(y) + 40]
        dot = [line[x // 7] >> (x % 7) & 1 for x in range(280)]
        high = [line[x // 7] >> 7 for x in range(280)]
        for x in range(0, 280, 2):
            a, b = dot[x], dot[x + 1]
            if a and b:
                colour = 3
            elif a:
                colour = 6 if high[x] else 2
            elif b:
                colour = 5 if high[x + 1] else 1
            else:
                colour = 0
            out[y * 280 + x] = out[y * 280 + x + 1] = colour
    return out


def read_gr(data):
    if len(data) != 1024:
        raise Bad("%d bytes, not 1024" % len(data))
    check_holes(data)
    out = bytearray(40 * 48)
    for row in range(24):
        start = (row % 8) * 128 + (row // 8) * 40
        for c in range(40):
            out[row * 2 * 40 + c] = data[start + c] & 15
            out[(row * 2 + 1) * 40 + c] = data[start + c] >> 4
    return out


def read_dhgr(data):
    if len(data) != 16384:
        raise Bad("%d bytes, not 16384" % len(data))
    aux, main = data[:8192], data[8192:]
    check_holes(aux)
    check_holes(main)
    out = bytearray(140 * 192)
    for y in range(192):
        start = hires_line(y)
        dots = []
        for i in range(40):  # aux then main, seven dots a byte, bit 0 first
            for byte in (aux[start + i], main[start + i]):
                if byte & 0x80:
                    raise Bad("bit 7 set at line %d byte %d" % (y, i))
                dots.extend(byte >> bit & 1 for bit in range(7))
        for x in range(140):
            d = dots[4 * x:4 * x + 4]
            out[y * 140 + x] = d[0] | d[3] << 1 | d[2] << 2 | d[1] << 3
    return out


def decode(kind, w, h, data, entry):
    if kind == "tms":
        return screen2(tables_vram(data))
    if kind == "sc2":
        return read_sc2(data, entry)
    if kind == "cas":
        return read_cas(data, entry)
    if kind == "sprites":
        return read_sprites(data, w, h)
    if kind == "multi":
        return read_multi(data)
    if kind == "hgr":
        return read_hgr(data)
    if kind == "gr":
        return read_gr(data)
    if kind == "dhgr":
        return read_dhgr(data)
    raise Bad("unknown kind " + kind)


def main():
    entries = []
    for arg in sys.argv[1:]:
        kind, w, h, path = arg.split(":", 3)
        entry = {"w": int(w), "h": int(h), "error": "", "numbers": ""}
        with open(path, "rb") as f:
            data = f.read()
        try:
            entry["numbers"] = decode(kind, int(w), int(h), data, entry).hex().upper()
        except (Bad, IndexError, ValueError) as e:
            entry["error"] = "%s: %s" % (kind, e)
        entries.append(entry)
    print(json.dumps(entries))


if __name__ == "__main__":
    main()
