#!/usr/bin/python3
"""Reads ATR disk images as an Atari 8-bit would boot them, written from the
published layouts alone, and prints what each one shows as JSON (one object
a file, in a list).

The ATR header: 16 bytes, the magic word 0x0296, the image size in 16-byte
paragraphs (low word, then bits 16-23 at offset 6) and the sector size.
Booting: sector 1 holds the boot record (flags, sector count, load address,
initialisation address); the OS loads that many sectors from the load address
and calls the code six bytes in. This reader runs that code with a tiny 6502
that knows only LDA #, STA (zero page and absolute), JMP and RTS, records the
values stored to the shadow registers, then walks ANTIC's display list from
SDLSTL/SDLSTH and reads each mode line's bytes through the memory scan
counter, which counts within a 4 KB block as the chip's does.
"""
import json
import sys

# Bytes a mode line of each ANTIC mode fetches at normal width.
LINE_BYTES = {0x2: 40, 0x3: 40, 0x4: 40, 0x5: 40, 0x6: 20, 0x7: 20, 0x8: 10, 0x9: 10,
              0xA: 20, 0xB: 20, 0xC: 20, 0xD: 40, 0xE: 40, 0xF: 40}
SHADOWS = {0x22F: "SDMCTL", 0x230: "SDLSTL", 0x231: "SDLSTH", 0x26F: "GPRIOR", 0x2C4: "COLOR0",
           0x2C5: "COLOR1", 0x2C6: "COLOR2", 0x2C7: "COLOR3", 0x2C8: "COLOR4", 0x4D: "ATRACT"}


def word(b, at):
    return b[at] | b[at + 1] << 8


def run_boot_code(memory, start):
    """The stores the boot code makes, until it returns or loops for ever."""
    stores = {}
    pc, a = start, 0
    seen = set()
    for _ in range(10000):
        op = memory[pc]
        if op == 0xA9:  # LDA #
            a = memory[pc + 1]
            pc += 2
        elif op == 0x85:  # STA zero page
            stores[memory[pc + 1]] = a
            memory[memory[pc + 1]] = a
            pc += 2
        elif op == 0x8D:  # STA absolute
            address = word(memory, pc + 1)
            stores[address] = a
            memory[address] = a
            pc += 3
        elif op == 0x4C:  # JMP
            target = word(memory, pc + 1)
            state = (pc, target, a, tuple(sorted(stores.items())))
            if state in seen:
                return stores, "loops", pc
            seen.add(state)
            pc = target
        elif op == 0x60:  # RTS
            return stores, "returns", pc
        else:
            return stores, "unknown opcode 0x%02X" % op, pc
    return stores, "runs on", pc


def walk_display_list(memory, start):
    dl = {"blank_lines": 0, "modes": [], "lines": 0, "lms": [], "end": None, "screen": bytearray()}
    pc = start
    scan = 0
    for _ in range(1000):
        b = memory[pc]
        mode = b & 0x0F
        if mode == 0:
            dl["blank_lines"] += ((b >> 4) & 7) + 1
            pc += 1
            continue
        if mode == 1:
            dl["end"] = {"wait_for_vblank": bool(b & 0x40), "target": word(memory, pc + 1)}
            return dl
        pc += 1
        if b & 0x40:
            scan = word(memory, pc)
            dl["lms"].append({"line": dl["lines"], "address": scan})
            pc += 2
        if mode not in dl["modes"]:
            dl["modes"].append(mode)
        for _k in range(LINE_BYTES[mode]):
            dl["screen"].append(memory[scan])
            scan = (scan & 0xF000) | ((scan + 1) & 0x0FFF)
        dl["lines"] += 1
    dl["end"] = "no jump back"
    return dl


def read(path):
    disk = open(path, "rb").read()
    out = {"file": path}
    if len(disk) < 16 + 128:
        out["error"] = "too short"
        return out
    out["magic"] = word(disk, 0)
    paragraphs = word(disk, 2) | disk[6] << 16
    out["paragraphs"] = paragraphs
    out["sector_size"] = word(disk, 4)
    out["header_rest_zero"] = all(x == 0 for x in disk[7:16])
    out["size_matches"] = len(disk) == 16 + paragraphs * 16
    sectors = disk[16:]
    size = out["sector_size"]
    out["sectors"] = len(sectors) // size
    boot = sectors[:size]
    count, load, init = boot[1], word(boot, 2), word(boot, 4)
    out["boot"] = {"flags": boot[0], "sectors": count, "load": load, "init": init}
    memory = bytearray(0x10000)
    loaded = sectors[:count * size]
    memory[load:load + len(loaded)] = loaded
    out["init_opcode"] = memory[init]
    stores, ending, at = run_boot_code(memory, load + 6)
    out["run"] = {"ending": ending, "at": at}
    out["stores"] = {SHADOWS.get(k, "%04X" % k): v for k, v in stores.items()}
    if 0x230 in stores and 0x231 in stores:
        dl = walk_display_list(memory, stores[0x230] | stores[0x231] << 8)
        dl["screen"] = dl["screen"].hex()
        out["display_list"] = dl
    # Past the loaded sectors the disk holds nothing.
    out["rest_zero"] = all(x == 0 for x in sectors[count * size:])
    return out


if __name__ == "__main__":
    print(json.dumps([read(p) for p in sys.argv[1:]]))
