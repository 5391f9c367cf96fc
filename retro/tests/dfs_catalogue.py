#!/usr/bin/python3
"""Reads an Acorn DFS single-sided disk image (.ssd) on its own terms: the
catalogue in sectors 0 and 1 of track 0, every file's bytes, and, for a file
named !BOOT, what its 6502 code sends to OSWRCH and OSCLI when run.

Usage: dfs_catalogue.py image.ssd
Prints one JSON object: title, cycle, files (count), option, sectors, and a
list of entries in catalogue order with name, directory, locked, load, exec,
length, start, data (hex) and, for !BOOT, "run": {"oswrch": [...],
"oscli": "...", "halted": true/false}.
"""
import json
import sys

SECTOR = 256


def catalogue(image):
    s0 = image[0:SECTOR]
    s1 = image[SECTOR:2 * SECTOR]
    title = (s0[0:8] + s1[0:4]).decode("latin-1")
    count = s1[5] >> 3
    option = (s1[6] >> 4) & 3
    sectors = ((s1[6] & 3) << 8) | s1[7]
    entries = []
    for j in range(count):
        n = s0[8 + 8 * j: 16 + 8 * j]
        d = s1[8 + 8 * j: 16 + 8 * j]
        name = bytes(c & 0x7F for c in n[0:7]).decode("latin-1").rstrip(" ")
        directory = chr(n[7] & 0x7F)
        locked = bool(n[7] & 0x80)
        mixed = d[6]
        load = d[0] | (d[1] << 8) | (((mixed >> 2) & 3) << 16)
        exec_ = d[2] | (d[3] << 8) | (((mixed >> 6) & 3) << 16)
        length = d[4] | (d[5] << 8) | (((mixed >> 4) & 3) << 16)
        start = d[7] | ((mixed & 3) << 8)
        data = image[start * SECTOR: start * SECTOR + length]
        entries.append({
            "name": name, "directory": directory, "locked": locked,
            "load": load, "exec": exec_, "length": length, "start": start,
            "data": data.hex(),
        })
    return {"title": title, "cycle": s1[4], "files": count, "option": option,
            "sectors": sectors, "entries": entries}


class Cpu:
    """Enough of a 6502 to follow a short program: loads, stores, index
    registers, compares, branches, jumps and subroutine calls. JSR to OSWRCH
    (&FFEE) and OSCLI (&FFF7) are caught and answered here."""

    OSWRCH = 0xFFEE
    OSCLI = 0xFFF7

    def __init__(self, memory, pc):
        self.m = memory
        self.pc = pc
        self.a = self.x = self.y = 0
        self.sp = 0xFF
        self.z = self.n = self.c = False
        self.oswrch = []
        self.oscli = []

    def byte(self):
        v = self.m[self.pc]
        self.pc = (self.pc + 1) & 0xFFFF
        return v

    def word(self):
        lo = self.byte()
        return lo | (self.byte() << 8)

    def flags(self, v):
        self.z = v == 0
        self.n = bool(v & 0x80)
        return v

    def compare(self, reg, v):
        self.c = reg >= v
        self.flags((reg - v) & 0xFF)

    def push(self, v):
        self.m[0x100 + self.sp] = v
        self.sp = (self.sp - 1) & 0xFF

    def pull(self):
        self.sp = (self.sp + 1) & 0xFF
        return self.m[0x100 + self.sp]

    def call(self, target):
        if target == self.OSWRCH:
            self.oswrch.append(self.a)
            return
        if target == self.OSCLI:
            at = self.x | (self.y << 8)
            text = bytearray()
            while self.m[at] != 13 and len(text) < 256:
                text.append(self.m[at])
                at += 1
            self.oscli.append(text.decode("latin-1"))
            return
        back = (self.pc - 1) & 0xFFFF
        self.push(back >> 8)
        self.push(back & 0xFF)
        self.pc = target

    def branch(self, taken):
        offset = self.byte()
        if taken:
            self.pc = (self.pc + (offset - 256 if offset & 0x80 else offset)) & 0xFFFF

    def step(self):
        """One instruction; False when the program stops (a jump to itself,
        an RTS from the top, or an instruction this reader doesn't know)."""
        at = self.pc
        op = self.byte()
        if op == 0xA9:
            self.a = self.flags(self.byte())
        elif op == 0xA2:
            self.x = self.flags(self.byte())
        elif op == 0xA0:
            self.y = self.flags(self.byte())
        elif op == 0xAD:
            self.a = self.flags(self.m[self.word()])
        elif op == 0xBD:
            self.a = self.flags(self.m[(self.word() + self.x) & 0xFFFF])
        elif op == 0xB9:
            self.a = self.flags(self.m[(self.word() + self.y) & 0xFFFF])
        elif op == 0x8D:
            self.m[self.word()] = self.a
        elif op == 0xE8:
            self.x = self.flags((self.x + 1) & 0xFF)
        elif op == 0xC8:
            self.y = self.flags((self.y + 1) & 0xFF)
        elif op == 0xCA:
            self.x = self.flags((self.x - 1) & 0xFF)
        elif op == 0x88:
            self.y = self.flags((self.y - 1) & 0xFF)
        elif op == 0xE0:
            self.compare(self.x, self.byte())
        elif op == 0xC0:
            self.compare(self.y, self.byte())
        elif op == 0xC9:
            self.compare(self.a, self.byte())
        elif op == 0xD0:
            self.branch(not self.z)
        elif op == 0xF0:
            self.branch(self.z)
        elif op == 0x90:
            self.branch(not self.c)
        elif op == 0xB0:
            self.branch(self.c)
        elif op == 0x4C:
            target = self.word()
            if target == at:
                return False
            self.pc = target
        elif op == 0x20:
            self.call(self.word())
        elif op == 0x60:
            if self.sp == 0xFF:
                return False
            lo = self.pull()
            self.pc = ((self.pull() << 8 | lo) + 1) & 0xFFFF
        elif op == 0xEA:
            pass
        else:
            self.unknown = op
            return False
        return True


def run(entry, image):
    memory = bytearray(0x10000)
    data = bytes.fromhex(entry["data"])
    load = entry["load"] & 0xFFFF
    memory[load:load + len(data)] = data
    cpu = Cpu(memory, entry["exec"] & 0xFFFF)
    halted = False
    for _ in range(100000):
        if not cpu.step():
            halted = not hasattr(cpu, "unknown")
            break
    return {"oswrch": cpu.oswrch, "oscli": cpu.oscli, "halted": halted}


def main():
    with open(sys.argv[1], "rb") as f:
        image = f.read()
    result = catalogue(image)
    result["size"] = len(image)
    for entry in result["entries"]:
        if entry["name"] == "!BOOT":
            entry["run"] = run(entry, image)
    print(json.dumps(result))


if __name__ == "__main__":
    main()
