#!/usr/bin/python3
"""The editor's frame while painting a 1024 x 1024 map on software OpenGL,
beside a Dear ImGui program of about the same busyness on a window of the
same size (bench_imgui_frame --loop: menus, tools, a palette of 256 colour
buttons, layers, tiles, history and a canvas picture whose cell under the
pointer changes and goes up every frame, the whole window drawn each frame).

The editor opens a Tiled map of 1024 x 1024 cells of 16 x 16 pixels (16
tiles) and, at each zoom (the whole map fitted to its window, actual pixels,
a quarter), the pointer moves over the map for a few seconds, once with the
button held (painting with the tile brush) and once without, a step every
millisecond, so that the editor draws frames back to back. Counted: the
frames the canvas windows drew (the test hook's frame number) and the
processor time of all the editor's threads meanwhile.

`frame_ms` is the time on the clock per frame, `cpu_ms` the processor time
per frame (Mesa's threads included); `ratio` is the editor's frame_ms over
the ImGui program's, `cpu_ratio` the same for cpu_ms. Goal: 60 frames a
second (frame_ms under 16.7) while painting at any zoom, and ratio <= 1.5.
Both run with Mesa's software OpenGL as a user's virtual machine has it (its
drawing threads on), unless --one-thread.

    cmake/own_display.py --screen 1920x1080x24 -- /usr/bin/python3 bench/map_frame_bench.py \\
        --exe build/app/quorel --floor build/bench/bench_imgui_frame
(both paths default to the build folder beside the sources; scripts/bench
runs it so).

Also timed at a quarter, `scroll quarter`: the map dragged with the middle
button, to and fro a few pixels a frame, as a user scrolls a large map.
Goal: 60 frames a second (goal_ratio, frame_ms over 16.7, under 1).
First measured on an own display (the floor 16.9-21.9 ms a frame): scroll
quarter 44.1 ms a frame (59.0 ms of processor time, goal_ratio 2.64) at load
13, and 55.6 ms (65.1, goal_ratio 3.34) at load 7, while painting and the
pointer alone stay at 7-15 ms: a scroll redraws the whole view, where only
the strip that came into view is new.
Then on a shared machine (1400 x 900 window), frame_ms / cpu_ms of scroll
quarter, before: 40.9 / 57.8 at load 23-25, 21.0 / 53.8 at load 8-4. After
the processor's picture of a map view is kept between frames and a scroll
moves it, drawing only the strips that came into view (the shader path
still draws the whole view): 11.4 / 41.2 at load 9-8, 10.8 / 40.4 at load
4-3 (goal_ratio 0.65-0.69).
After a move the window redraws its canvas area, not the whole window
(counted on an own display with Mesa on one thread, 1400 x 900: 477,000 of
the window's 1,260,000 pixels in a move's frame), and on the software driver
rasterising at the swap is some four fifths of such a frame's samples. The
strips idea does not carry over to that redraw as it stands: every pixel of
the canvas area shows something else after a move, and moving the shown
pixels instead (the back buffer copied onto itself, shifted) is on the
software driver a textured draw over the whole area as well (its blits are
drawn; one framebuffer cannot be both source and target, so two of them),
no cheaper than drawing the canvas picture from the map's already moved
picture. What it could spare is what is drawn over the picture and moves
with it (the tile grid at a quarter, a line every 4 pixels, blended): that
needs a frame's damage to treat the commands that moved by the scroll's
offset as unchanged, not built yet.

Measured on a shared 8-core machine (1400 x 900 window, Mesa's threads on),
frame_ms / cpu_ms. Before, at load 30-37 (the ImGui program 25.2 / 23.4):
painting 9.3 / 7.3 fitted, 19.9 / 13.4 at actual pixels, 36.4 / 35.0 at a
quarter; the pointer alone 9.2 / 6.5, 17.1 / 13.4, 38.2 / 35.2 (ratio up to
1.51). Every frame drew the whole canvas again: the map's picture counted as
changed everywhere, and the pointer's mark shared a draw command with the
tile grid, so moving it redrew all the grid's lines (at a quarter, a line
every 4 pixels: 80 % of the frame, llvmpipe blending them). After the map's
pass says which texels it drew, and a command that changed a little is
redrawn only where its changed triangles were and are, at load 29 (the ImGui
program 23.1 / 24.3): painting 3.8 / 1.8, 4.0 / 1.5, 6.4 / 2.2; the pointer
alone 5.4 / 2.1, 5.3 / 2.3, 5.1 / 2.5 (ratio 0.17-0.28).
"""
import argparse
import os
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "app", "tests"))
import canvas_window_test as cw  # noqa: E402
from playback_bench import processor_seconds  # noqa: E402

CELLS, CELL = 1024, 16
MEASURE_SECONDS = 4.0
GOAL_MS = 1000.0 / 60.0
COLOURS = [((k * 53) % 256, (k * 97) % 256, (k * 31 + 64) % 256) for k in range(16)]


def frame_number(p):
    lines = cw.hook_lines(p) or []
    for line in lines:
        if line.startswith("frame "):
            return int(line.split()[1])
    return None


def map_view(state):
    return cw.view_sized(state, "%d x %d" % (CELLS * CELL, CELLS * CELL))


def measure(p, view, hold):
    """Frames drawn and processor seconds over MEASURE_SECONDS of pointer moves
    across the middle of the view's canvas area, with `hold` the button held
    (1 the left, painting; 2 the middle, scrolling the map) or none (0). A
    scroll drags the map to and fro along a diagonal, a few pixels a step, so
    that every frame brings a strip of it into view."""
    x0, y0, x1, y1 = view["area"]
    width, height = max(40, int(x1 - x0) - 40), max(40, int(y1 - y0) - 40)
    x, y, dx = 0, 0, 3
    p.move_to(x0 + 20, y0 + 20)
    time.sleep(0.3)
    if hold:
        cw.xdotool("mousedown", str(hold))
        time.sleep(0.2)
    first, cpu, began = frame_number(p), processor_seconds(p.process.pid), time.time()
    while time.time() - began < MEASURE_SECONDS:
        if hold == 2:
            if not 0 <= x + dx < min(width, height):
                dx = -dx
            x += dx
            y = x
        else:
            x, y = (x + 5) % width, (y + 3) % height
        p.move_to(x0 + 20 + x, y0 + 20 + y)
        time.sleep(0.001)
    last, cpu, wall = frame_number(p), processor_seconds(p.process.pid) - cpu, time.time() - began
    if hold:
        cw.xdotool("mouseup", str(hold))
        time.sleep(0.3)
    frames = max(1, (last or 0) - (first or 0))
    return frames, wall, cpu


def editor_frames(exe, size):
    """{case: (frames, wall, cpu)} and the editor window's size."""
    cw.EXE = exe
    results = {}
    with tempfile.TemporaryDirectory() as tmp:
        path = cw.write_tiled_map(tmp, "large", CELL, CELLS, CELLS, COLOURS, 2)
        p = cw.Program(tmp, mcp=True)
        try:
            p.find_window()
            p.run("file.open", path=path)
            vid = p.wait_for("the map's window", map_view, timeout=120)
            geometry = subprocess.run(["xdotool", "getwindowgeometry", "--shell", p.window], capture_output=True,
                                      text=True).stdout
            fields = dict(line.split("=", 1) for line in geometry.split() if "=" in line)
            size[:] = [int(fields.get("WIDTH", 1400)), int(fields.get("HEIGHT", 900))]
            for zoom, steps in (("fit", []), ("actual", []), ("quarter", ["out", "out"])):
                p.run("view.zoom", to="fit" if zoom == "fit" else "actual")
                for step in steps:
                    p.run("view.zoom", to=step)
                view = p.settled(vid)
                for hold, name in ((1, "paint"), (0, "pointer"), (2, "scroll")):
                    if hold == 2 and zoom != "quarter":
                        continue
                    results["%s %s" % (name, zoom)] = measure(p, view, hold)
            if "rror" in p.output():
                print(p.output(), file=sys.stderr)
        finally:
            p.stop()
    return results


def floor_frames(floor, size):
    out = subprocess.run([floor, "--loop", str(size[0]), str(size[1]), str(MEASURE_SECONDS)], capture_output=True,
                         text=True, check=True).stdout
    fields = dict(word.split("=") for word in out.split())
    return int(fields["frames"]), float(fields["seconds"]), float(fields["cpu_s"])


def main():
    build = os.environ.get("QRL_BUILD_DIR", os.path.join(HERE, "..", "build"))
    parser = argparse.ArgumentParser()
    parser.add_argument("--exe", default=os.path.join(build, "app", "quorel"))
    parser.add_argument("--floor", default=os.path.join(build, "bench", "bench_imgui_frame"))
    parser.add_argument("--one-thread", action="store_true", help="Mesa's software OpenGL on one thread")
    args = parser.parse_args()
    # Frames after input as a user's run draws them, on Mesa's threads unless asked.
    os.environ.pop("QUOREL_TEST_ACTIVE_MS", None)
    if args.one_thread:
        os.environ["LP_NUM_THREADS"] = "0"
    else:
        os.environ.pop("LP_NUM_THREADS", None)
    with open("/proc/loadavg") as f:
        load = f.read().split()[0]
    size = [1400, 900]
    editor = editor_frames(os.path.abspath(args.exe), size)
    frames, wall, cpu = floor_frames(os.path.abspath(args.floor), size)
    floor_ms, floor_cpu = 1000 * wall / frames, 1000 * cpu / frames
    print("floor %dx%d frame_ms=%.2f cpu_ms=%.2f load=%s" % (size[0], size[1], floor_ms, floor_cpu, load))
    for case, (frames, wall, cpu) in editor.items():
        frame_ms, cpu_ms = 1000 * wall / frames, 1000 * cpu / frames
        print("%-16s frames=%d frame_ms=%.2f cpu_ms=%.2f ratio=%.2f cpu_ratio=%.2f goal_ratio=%.2f"
              % (case, frames, frame_ms, cpu_ms, frame_ms / floor_ms, cpu_ms / floor_cpu, frame_ms / GOAL_MS))


if __name__ == "__main__":
    main()
