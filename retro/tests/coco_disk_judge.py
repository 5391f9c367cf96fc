#!/usr/bin/python3
"""Reads a Disk BASIC (RS-DOS) or DragonDOS disk image the way the disk
systems do, from their published layouts, and lists its catalogue.

    coco_disk_judge.py rsdos|dragondos IMAGE

Prints one line a file, "NAME.EXT <hex bytes>" (RS-DOS lines add the file
type and ASCII flag: "NAME.EXT type ascii <hex>"), after a first line "ok".
Any breach of the layout is printed as "bad: <why>" with exit status 1.
"""
import sys

SECTOR = 256
TRACK_SECTORS = 18


def bad(why):
    print("bad: " + why)
    sys.exit(1)


def rsdos(disk):
    if len(disk) != 35 * TRACK_SECTORS * SECTOR:
        bad("an RS-DOS image of 35 tracks is 161280 bytes, not %d" % len(disk))

    def sector(track, number):  # sectors count from 1
        at = (track * TRACK_SECTORS + number - 1) * SECTOR
        return disk[at:at + SECTOR]

    fat = sector(17, 2)
    if any(fat[68:]):
        bad("the allocation table's bytes past granule 67 are not zero")

    def granule(g):
        track = g // 2
        if track >= 17:
            track += 1
        first = 1 if g % 2 == 0 else 10
        return b"".join(sector(track, first + i) for i in range(9))

    directory = b"".join(sector(17, s) for s in range(3, 12))
    owner = {}
    lines = []
    for e in range(72):
        entry = directory[e * 32:e * 32 + 32]
        if entry[0] == 0xFF:
            break  # never used: the end of the directory
        if entry[0] == 0x00:
            continue  # deleted
        name = entry[0:8].decode("ascii").rstrip(" ")
        ext = entry[8:11].decode("ascii").rstrip(" ")
        ftype, ascii_flag, g = entry[11], entry[12], entry[13]
        last_bytes = entry[14] << 8 | entry[15]
        if any(entry[16:32]):
            bad(name + ": the entry's last 16 bytes are not zero")
        data = b""
        seen = 0
        while True:
            if g >= 68:
                bad("%s: granule %d is off the disk" % (name, g))
            if g in owner:
                bad("%s: granule %d is already %s's" % (name, g, owner[g]))
            owner[g] = name
            link = fat[g]
            seen += 1
            if seen > 68:
                bad(name + ": the granule chain loops")
            if 0xC0 <= link <= 0xC9:
                sectors = link - 0xC0
                if sectors == 0:
                    bad(name + ": a last granule of no sectors")
                body = granule(g)[:sectors * SECTOR]
                if last_bytes > SECTOR:
                    bad(name + ": more than 256 bytes in the last sector")
                data += body[:(sectors - 1) * SECTOR + last_bytes]
                break
            if link >= 68:
                bad("%s: granule %d links to %d" % (name, g, link))
            data += granule(g)
            g = link
        lines.append("%s.%s %d %d %s" % (name, ext, ftype, ascii_flag, data.hex()))
    for g in range(68):
        if (fat[g] != 0xFF) != (g in owner):
            bad("granule %d is marked %s but %s" % (g, hex(fat[g]), "used" if g in owner else "unused"))
    return lines


def dragondos(disk):
    if len(disk) != 40 * TRACK_SECTORS * SECTOR:
        bad("a single-sided DragonDOS image of 40 tracks is 184320 bytes, not %d" % len(disk))

    def lsn(n):  # logical sectors count from 0
        return disk[n * SECTOR:(n + 1) * SECTOR]

    directory = b"".join(lsn(20 * TRACK_SECTORS + s) for s in range(TRACK_SECTORS))
    backup = b"".join(lsn(16 * TRACK_SECTORS + s) for s in range(TRACK_SECTORS))
    if directory != backup:
        bad("the directory's copy on track 16 differs")
    bitmap = directory[0:SECTOR]
    if bitmap[252] != 40 or bitmap[253] != 18 or bitmap[254] != 0xFF - 40 or bitmap[255] != 0xFF - 18:
        bad("the geometry bytes read %s" % bitmap[252:256].hex())

    def free(s):
        return bitmap[s // 8] >> (s % 8) & 1

    used = set(range(16 * 18, 17 * 18)) | set(range(20 * 18, 21 * 18))
    lines = []
    entries = [directory[(2 + e // 10) * SECTOR + (e % 10) * 25:][:25] for e in range(160)]
    for e, entry in enumerate(entries):
        flags = entry[0]
        if flags & 0x08:
            break  # the end of the directory
        if flags & 0x80:
            continue  # deleted
        if flags & 0x20:
            continue  # a continuation, read from its file's entry
        name = entry[1:9].rstrip(b"\0").decode("ascii")
        ext = entry[9:12].rstrip(b"\0").decode("ascii")
        extents = []
        current = entry
        while True:
            if current is entry:
                runs = [current[12 + 3 * i:15 + 3 * i] for i in range(4)]
            else:
                runs = [current[1 + 3 * i:4 + 3 * i] for i in range(7)]
            extents += [(r[0] << 8 | r[1], r[2]) for r in runs if r[2]]
            if not current[0] & 0x01:
                break
            current = entries[current[24]]
        last = current[24]
        data = b""
        for first, count in extents:
            for s in range(first, first + count):
                if s >= 720:
                    bad("%s: sector %d is off the disk" % (name, s))
                if s in used:
                    bad("%s: sector %d is used twice" % (name, s))
                used.add(s)
                data += lsn(s)
        if data:
            data = data[:len(data) - SECTOR + (last if last else SECTOR)]
        lines.append("%s.%s %s" % (name, ext, data.hex()))
    for s in range(720):
        if free(s) == (s in used):
            bad("sector %d is marked %s" % (s, "free" if free(s) else "used"))
    return lines


def main():
    kind, path = sys.argv[1], sys.argv[2]
    with open(path, "rb") as f:
        disk = f.read()
    lines = rsdos(disk) if kind == "rsdos" else dragondos(disk)
    print("ok")
    for line in lines:
        print(line)


main()
