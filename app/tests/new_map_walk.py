#!/usr/bin/python3
"""A walk through new tile maps in the real program under an X server: File >
New tile map... on the test picture opens the New tile map dialog, Create makes
a map; a second map comes from map.new; the Change the tile set and Superimpose
maps dialogs are shown; "Copy it in as layers" keeps the other map (unsaved)
open; the map saved twice gives the same bytes, and opened again and saved
gives them once more. A picture of each dialog goes to the --out folder.

    DISPLAY=:82 new_map_walk.py --exe build/app/quorel --out shots
"""
import argparse
import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import canvas_window_test as cw  # noqa: E402


def boxes(program, name):
    lines = cw.hook_lines(program, name) or []
    found = {}
    for line in lines:
        words = line.split(" ")
        if words[0] == "box":
            found[" ".join(words[5:])] = tuple(int(v) for v in words[1:5])
    return found


def wait_boxes(program, name, timeout=90):
    end = time.time() + timeout
    while time.time() < end:
        program.nudge_now_and_then()
        found = boxes(program, name)
        if found:
            return found
        time.sleep(0.1)
    raise AssertionError("no " + name + "; output: " + program.output())


def click(program, box):
    x, y = (box[0] + box[2]) // 2, (box[1] + box[3]) // 2
    cw.xdotool("mousemove", "--window", program.window, str(x), str(y))
    time.sleep(0.3)
    cw.xdotool("click", "1")
    time.sleep(0.5)
    program.nudge()


def shot(out, name):
    time.sleep(1.0)
    subprocess.run(["import", "-window", "root", os.path.join(out, name)], check=True)


def titles_with(program, text, timeout=90):
    end = time.time() + timeout
    while time.time() < end:
        program.nudge_now_and_then()
        title = subprocess.run(["xdotool", "getwindowname", program.window], capture_output=True,
                               text=True).stdout.strip()
        if text in title:
            return title
        time.sleep(0.2)
    raise AssertionError("the title never named %r: %r" % (text, title))


def read(path):
    with open(path, "rb") as f:
        return f.read()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--exe", required=True)
    parser.add_argument("--out", required=True)
    args = parser.parse_args()
    cw.EXE = os.path.abspath(args.exe)
    cw.OUT = os.path.abspath(args.out)
    os.makedirs(cw.OUT, exist_ok=True)
    tmp = tempfile.mkdtemp(prefix="new_map_walk_")
    program = cw.Program(tmp)
    try:
        program.find_window()
        program.command("grid 8 8")
        program.command("menu File/New tile map...")
        found = wait_boxes(program, "newmap.txt")
        shot(cw.OUT, "newmap_new_dialog.png")
        click(program, found["Create"])
        print("after Create:", titles_with(program, "map"))
        shot(cw.OUT, "newmap_made.png")

        program.command("run map.new width=8 height=6")
        print("after map.new:", titles_with(program, "map 2"))
        program.command("change-tile-set")
        found = wait_boxes(program, "changetileset.txt")
        shot(cw.OUT, "newmap_change_tile_set.png")
        cw.xdotool("key", "Escape")
        time.sleep(0.5)

        program.command("superimpose")
        found = wait_boxes(program, "superimpose.txt")
        shot(cw.OUT, "newmap_superimpose.png")
        click(program, found["Copy"])
        time.sleep(1.0)
        shot(cw.OUT, "newmap_copied_in.png")
        titles = program.window_titles()
        print("windows after copying in:", titles)

        # Saved twice: the same bytes; opened again and saved: the same again.
        first, second, third = (os.path.join(tmp, n) for n in ("level.qrx", "level2.qrx", "level3.qrx"))
        program.command("run file.save path=" + first)
        program.command("run file.save path=" + second)
        end = time.time() + 20
        while not (os.path.exists(first) and os.path.exists(second)) and time.time() < end:
            program.nudge_now_and_then()
            time.sleep(0.1)
        program.command("run file.open path=" + first)
        time.sleep(1.0)
        program.command("run file.save path=" + third)
        end = time.time() + 20
        while not os.path.exists(third) and time.time() < end:
            program.nudge_now_and_then()
            time.sleep(0.1)
        same = read(first) == read(second) == read(third)
        print("saved twice and reopened: %s (%d bytes); beside it: %s" %
              ("same bytes" if same else "DIFFERENT", len(read(first)), sorted(os.listdir(tmp))))
        shot(cw.OUT, "newmap_reopened.png")
        if not same:
            sys.exit(1)
    finally:
        program.stop()


if __name__ == "__main__":
    main()
