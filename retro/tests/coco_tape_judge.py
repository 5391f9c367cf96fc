#!/usr/bin/python3
"""Reads a Dragon / CoCo cassette image (.cas) block by block, as the ROMs'
CLOADM does: a leader of 0x55 bytes, then blocks of 0x55 0x3C, type, length,
data, checksum (type + length + data, modulo 256) and a closing 0x55; a
name block (type 0) of 15 bytes first, data blocks (type 1), an end block
(type 0xFF).

    coco_tape_judge.py IMAGE

Prints "ok", then "name <8 characters>", "type <n> ascii <n> gap <n>",
"exec <hex> load <hex>", "blocks <data blocks> leader <shortest leader>" and
"data <hex>". Any breach is printed as "bad: <why>" with exit status 1.
"""
import sys


def bad(why):
    print("bad: " + why)
    sys.exit(1)


def main():
    with open(sys.argv[1], "rb") as f:
        tape = f.read()
    at = 0
    leaders = []
    blocks = []
    while at < len(tape):
        run = 0
        while at < len(tape) and tape[at] == 0x55:
            at += 1
            run += 1
        if at >= len(tape):
            break
        if run == 0:
            bad("no 0x55 before the block at %d" % at)
        if tape[at] != 0x3C:
            bad("0x%02x where a block's 0x3C belongs, at %d" % (tape[at], at))
        if blocks and blocks[-1][0] == 0xFF:
            bad("a block after the end block")
        # The closing 0x55 of the previous block and this block's own 0x55.
        leaders.append(run - (1 if blocks else 0))
        if at + 3 > len(tape):
            bad("a block cut short at %d" % at)
        kind, length = tape[at + 1], tape[at + 2]
        body = tape[at + 3:at + 3 + length]
        if len(body) != length or at + 4 + length > len(tape):
            bad("a block cut short at %d" % at)
        checksum = tape[at + 3 + length]
        if checksum != (kind + length + sum(body)) % 256:
            bad("block %d: checksum 0x%02x, the bytes sum to 0x%02x" % (len(blocks), checksum,
                                                                       (kind + length + sum(body)) % 256))
        blocks.append((kind, body))
        at += 4 + length
        if at >= len(tape) or tape[at] != 0x55:
            bad("block %d has no closing 0x55" % (len(blocks) - 1))
    if not blocks or blocks[0][0] != 0x00 or len(blocks[0][1]) != 15:
        bad("the tape doesn't start with a name block of 15 bytes")
    if blocks[-1][0] != 0xFF or blocks[-1][1]:
        bad("the tape doesn't end with an empty end block")
    data_blocks = blocks[1:-1]
    if any(kind != 0x01 for kind, _ in data_blocks):
        bad("a block between the name and the end isn't a data block")
    if any(len(body) != 255 for _, body in data_blocks[:-1]):
        bad("a data block other than the last is shorter than 255 bytes")
    # The ROM needs a leader before the name block and again before the data,
    # while it opens the file.
    if leaders[0] < 128 or (len(leaders) > 1 and leaders[1] < 128):
        bad("leaders of %s bytes" % leaders[:2])
    name = blocks[0][1]
    print("ok")
    print("name " + name[0:8].decode("ascii"))
    print("type %d ascii %d gap %d" % (name[8], name[9], name[10]))
    print("exec %04x load %04x" % (name[11] << 8 | name[12], name[13] << 8 | name[14]))
    print("blocks %d leader %d" % (len(data_blocks), min(leaders[:2])))
    print("data " + b"".join(body for _, body in data_blocks).hex())


main()
