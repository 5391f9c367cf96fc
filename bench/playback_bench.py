#!/usr/bin/python3
"""Playing an animation at 10 frames a second on software OpenGL: the share
of a processor the editor takes while it plays, beside its floor, an empty
SDL and OpenGL window of 1400 x 900 cleared and shown 10 times a second
(bench_startup --empty-window-loop). `ratio` is the editor's share over the
floor's. Goal: ratio <= 1.5.

Two animations, each its own row: `sprites`, the real one, the 16 x 16 test
picture of app/tests/canvas_window_test.py made 256 x 256 and given 64 frames
in which eight 16 x 16 sprites move a few pixels from frame to frame over the
picture; `pixel`, the same test picture at 16 x 16 given 4 frames that differ
in one pixel each. The editor shows the picture at the zoom that fits its
window, gives every frame 100 ms and plays them with the key 4; nothing else
happens meanwhile. Each is measured over 5 seconds from /proc, after 2
seconds of settling, with the test hook at rest (meanwhile it counts the
frames drawn and the distinct frames of the animation shown: at least 40
of each, or all of a shorter animation's frames, or the run fails).

    cmake/own_display.py --screen 1920x1080x24 -- /usr/bin/python3 bench/playback_bench.py \\
        --exe build/app/quorel --floor build/bench/bench_startup [--animation sprites|pixel]
(both paths default to the build folder beside the sources; scripts/bench
runs it so, both rows).

Measured on a shared 8-core machine, the build before and after in turns:
before (a script watchdog waking 100 times a second, and every frame that
playback did not ask for, such as the one where the "Playing" message ends,
drawn whole at some 40 ms of processor time): ratio 2.10-2.58 at load 16-18,
1.21-1.77 at load 7-11. After (the watchdog asleep while no script runs,
every frame redrawing only what changed): 1.07-1.17 at load 16-18,
1.11-1.28 at load 7-11. Each partial frame costs 1.4-2.8 ms, most of it
building the interface (and the test hook's state file, which users don't
run).

Then a frame's drawing hashed once (the settling check from the commands'
hashes of the frame's description, indices as a block, long blocks in four
lanes) and the test folder's box files written only when they change: the
frame's own processor time, timed inside the editor at load 30, 0.20 ms
hashing before, 0.10 after, the interface pass with the test hook 1.1-1.25
ms before, 0.9-1.1 after. Seven runs each in turns at load 25-32: ratio
1.48-2.61 (median 1.70) before, 1.62-2.37 (median 1.86) after, the
editor's share 2.2-2.8 % either way; the floor's share moved between 1.0
and 1.6 %, more than the change. What is left, per frame: the interface
pass (about 0.8 ms without the test hook), redrawing the changed rectangle
(0.25-0.4 ms, most of it llvmpipe's shaders) and the swap (0.2-0.3 ms).

Then frames that only playback asks for keep the last frame's interface
once whole frames have drawn the same interface for every frame of the
animation over half a second (nothing else shown follows the played frame):
such a frame renders the canvas pictures and redraws their changed
rectangles only. Whole frames still come for the first half second after
the "Playing" message ends, inside the measured 5 seconds. Nine runs each
in turns at load 9-23: ratio 1.34-2.84 (median 1.74) before, 0.95-1.42
(median 1.17) after; the editor's share 2.0-2.6 % (median 2.46 %, about
2.5 ms of processor time a frame) before, 1.31-1.70 % (median 1.53 %) after,
the floor's 0.9-1.6 % throughout.

Then the real animation beside it (`sprites`), on an own display: 3.57 %
of a core against the floor's 1.02 %, ratio 3.51, at load 15 (the build
before the worker pool change; after it, 4.00 % against 1.09 %, ratio 3.68,
at load 11; `pixel` 0.68 there). Switching frames counts as a change of
every layer (the layer-list and palette versions move), so each frame
uploads, composites and redraws the whole picture; what moved between the
two frames (the union of the sprites' old and new places) is all that needs
to.

Then a frame change marks in each layer where its plane differs from the
outgoing frame's, and the canvas sends up and composites only that when
frame changes are all that moved the layer list. In turns on an own
display, at load 6-22: `sprites` before 3.36-3.97 % of a core (median
3.56 %), ratio 2.68-3.66 (median 3.15, nine runs); after 3.07-4.02 %
(median 3.58 %), ratio 2.36-3.82 (median 3.38, six runs); `pixel` after
0.91 % against the floor's 1.19 %, ratio 0.77, at load 17. Nothing moved
beyond the spread, for two reasons. The eight sprites are spread over the picture, so the
bounds of what differs between two frames (one rectangle a layer, one for
the canvas's changes and one for the window's redraw) are most of the
picture. And the window keeps the last frame's interface only once every
frame of the animation has been drawn whole with the same interface over
half a second: 64 frames of 100 ms take 6.4 s, so nearly every measured
frame still builds the interface. Tried and dropped: the window redrawn
over the 16 x 16 cells where the frames differ, each run of cells its own
rectangle (8-10 rectangles a frame): 4.15-5.24 % of a core against
3.39-3.88 % before in turns at load 16-22, since on software OpenGL each
rectangle is a pass of its own over the interface's commands.

Then a played frame keeps the interface on a key of what the frame may show
besides the canvas (its duration, its colours, the pixels under the
pointer), learnt per key rather than over every frame; the frame that
follows a changed interface to settle it, and the one where the "Playing"
message ends, teach it too rather than start it over (and that message now
ends on time while frames keep the interface: before, its clock stood still
and it stayed up for good); a list that gained or lost commands is redrawn
from its first changed command to its last; the processor composite of a
frame's changed rows runs without waking the worker threads. Before, the
`sprites` frames never kept the interface (the pointer's pixel, named in the
status line, changes in some frames: every frame built it). In turns on an
own display at load 3-6, three runs each: `sprites` ratio 4.28, 3.91, 3.95
before (3.6-3.8 % of a core), 1.81, 1.60, 2.23 after (1.6-2.0 %); `pixel`
0.95, 1.08, 0.82 before, 1.02, 1.23, 0.96 after (the message's end and its
redraw now fall in the measured seconds). At load 9-15, four runs each:
`sprites` 4.03, 3.41, 3.66, 4.30 before, 2.04, 1.90, 2.20, 2.06 after. What
is left in a kept frame (perf): the test hook's state file (a fifth), the
changed rectangle's drawing on software OpenGL, the composite's upload, the
swap of the whole window (as the floor's), and finding what differs between
the frames twice (once for the layers, once for the window). Tried and
dropped: showing only the changed rectangle with GLX's copy-sub-buffer
(2.14-2.49 against 1.88-2.81 without, load 2-6: no gain beyond the spread).

Then the differences between the frame last shown and the current one found
once a frame as a few rectangles (the bounds of what differs in each 16 x 16
cell, joined where they touch, at most eight: about one a sprite, the union
of its old and new places), and on the software canvas only those composited
and sent up, and only those redrawn in the window; a redraw sends the driver
one list of just the vertices it draws and skips commands that draw nothing
in a rectangle; the rows compared eight bytes at a time. In a kept frame the
driver's shading of the canvas fell from about a fifth of the editor's
samples to a twentieth, the composite from 4.6 % to 0.7 % (perf). In turns
on an own display, five runs each, load 8-35: `sprites` ratio 1.83, 1.83,
2.01, 1.88, 1.96 before (1.81-1.95 % of a core), 1.61, 1.58, 1.38, 1.80,
1.70 after (1.32-1.93 %). What is left, per frame (perf, own display): the
test hook's state file (about a sixth of the editor's samples; users don't
run it), the software driver's own work for the redraw's dozen small draws,
the heap the driver's allocations grow and the C library gives back every
frame (sbrk, its trimming and the page faults after it, about a seventh:
with the C library's trim threshold at 8 MB, GLIBC_TUNABLES=
glibc.malloc.trim_threshold=8388608, the share was 1.35 and 1.37 % against
1.55-1.76 % in three runs without, load 11-15; not set by the program, since
setting it also fixes the size above which blocks are mapped on their own,
which changes how every big block is had and wants the memory and filter
benchmarks weighed first), and the swap of the whole window, as the floor's.

Then that setting weighed (bench/startup_bench.cpp's notes): the filters and
the map to PNG got slower with it, and the 2 GiB open with the mapping size
also fixed at 32 MB, so the program does not set it. Counted with strace
while `sprites` plays (start, settling and 5 seconds): 134 brk, 27 munmap,
7 madvise calls in all, some 110 of the brk calls the start's own heap
growth: the heap is not grown and given back every frame, so the gain
measured with the setting does not come from the system's pages (where it
comes from is not found); room kept in the heap after the first frame (8 MB
below a kept block) changed no count and was dropped. The first frame's overdraw cut
(the dock's empty colour and the areas' backgrounds drawn only where
nothing covers them) leaves played frames as they were: five runs each in
turns, own display, load 5-25: ratio 1.81, 1.63, 1.42, 1.85, 1.63 before,
1.84, 1.48, 1.71, 1.69, 1.60 after (1.34-1.72 % of a core either way).

Then, counted with strace over the measured seconds (kept frames): the heap
grew by three or four blocks of 192 kB and was trimmed back every frame
(about two brk calls a frame, each growth faulted in and cleared anew): the
software driver takes some 20 blocks of 64 kB for each frame's drawing and
gives them back at the swap, and the room the start sets aside in the heap
(platform/large_pages.h) is used up by the animation's own planes long
before it plays. Now playback's start makes sure the heap keeps 8 MB of
room below a kept block (KeepHeapRoom), so those blocks come from it: no
brk calls while playing, and with the C library's trim threshold at 8 MB
(the setting weighed above) the share is the same as without it. A
parallel call that runs on the caller anyway no longer asks the system for
the processor count (17 sched_getaffinity calls a frame before). A redraw
leaves out the draws of an outline (the pointer's mark) in the rectangles
its triangles do not reach: a played frame of `sprites` sent the driver 16
draws, one per rectangle for the picture and one for the mark, now 8 or 9,
and the driver's copies of its drawing state fell from about 7.6 % to 4.5 %
of the editor's samples. And this benchmark times the program with the test
hook at rest (the test command `quiet SECONDS`: no state file and no look
for commands while the program is timed; the frames drawn and the distinct
frames shown are counted meanwhile and checked after): the hook's state
file and its look for commands were a sixth of the editor's samples, work
users never run. Five runs each in turns, own display, load 5-18, the
build before with this benchmark as it was: `sprites` ratio 1.85, 1.72,
1.44, 1.73, 1.54 before (1.39-1.65 % of a core), 1.18, 1.12, 0.94, 0.97,
1.03 after (0.89-0.98 %), the floor 0.80-1.03 % throughout; `pixel` 1.19
before, 0.84 after (one run each). The program's changes alone, timed
as this benchmark timed it before (the hook writing its state file every
frame), three runs each in turns at load 2.6-3.7: ratio 1.70, 1.61, 1.61
before (1.47-1.64 %), 1.18, 1.29, 1.22 after (1.21-1.26 %). What is left in a kept frame (perf, own
display): the driver's drawing (a quarter of the samples, a third of that
its check of the window's size with the X server after every swap, which
the floor pays too), the swap and its wait for the X server (a tenth, as
the floor's), the processor composite of the changed parts and their
upload (a twelfth), finding the frames' differences twice (once as the
layers' changed bounds when the frame changes, once as the parts, about 7 %
together), llvmpipe's shaders for the redrawn rectangles (7 %).

Then the frames that redraw the whole played picture counted (the test
hook's `played WHOLE PARTS`), over 8.5 seconds of `sprites` played, on the
processor's canvas and the card's (QUOREL_CANVAS=gpu), onion skins off (`onion
0 0`) and on (1 0) while stopped: no whole redraw while playing in any of
the four, about 150 redrawn in parts. The whole redraws seen with onion
skins off fall while the animation is stopped (a frame changed with
`frame.go` tells the window nothing of what changed). But the start of
playback from a frame that showed onion skins (they go while playing) redrew
only the frame parts over a composite that had changed everywhere, so the
skins stayed on screen where no later part covered them, until the loop came
round (6.4 s for `sprites`); now the composite tells the window what else it
changed, and that one frame redraws the picture whole. Five runs each in
turns, own display, load 0.3-0.7: `sprites` ratio 0.94, 0.88, 0.99, 1.10,
1.01 before (0.98-1.14 % of a core), 1.13, 0.99, 1.06, 0.84, 1.06 after
(0.99-1.07 %), the floor 0.92-1.25 %: no change beyond the spread.
"""
import argparse
import os
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "app", "tests"))
import canvas_window_test as cw  # noqa: E402
import frames_window_test as fw  # noqa: E402

MEASURE_SECONDS = 5.0
SETTLE_SECONDS = 2.0


def processor_seconds(pid):
    """The processor time of all the process's threads, in nanoseconds' precision."""
    total = 0
    for task in os.listdir("/proc/%d/task" % pid):
        try:
            with open("/proc/%d/task/%s/schedstat" % (pid, task)) as f:
                total += int(f.read().split()[0])
        except (OSError, ValueError, IndexError):
            pass
    return total / 1e9


def share_over(pid, seconds, poll=None):
    start, began = processor_seconds(pid), time.time()
    while time.time() - began < seconds:
        if poll:
            poll()
        time.sleep(0.013)
    return (processor_seconds(pid) - start) / (time.time() - began)


SPRITE_FRAMES, SPRITE_SIDE, SPRITES = 64, 256, 8


def sprite_lines(k):
    """The commands that draw frame k of the moving-sprite animation: eight
    16 x 16 sprites, each on a path of its own, over the first frame's copy."""
    lines = ["run frame.go index=%d" % k]
    for s in range(SPRITES):
        x = (17 * s + 3 * k * (1 + s % 3)) % (SPRITE_SIDE - 16)
        y = (29 * s + 2 * k * (1 + s % 2)) % (SPRITE_SIDE - 16)
        lines.append("run draw.rect x=%d y=%d w=16 h=16 colour=%d filled=true" % (x, y, 40 + s))
    return lines


def make_animation(p, animation):
    if animation == "sprites":
        p.command("run picture.resize kind=nearest width=%d height=%d" % (SPRITE_SIDE, SPRITE_SIDE), finished=True)
        p.command("frames %d" % SPRITE_FRAMES, finished=True)
        for first in range(0, SPRITE_FRAMES, 8):
            lines = []
            for k in range(first, first + 8):
                lines += sprite_lines(k)
            p.command("\n".join(lines), finished=True)
        p.command("run frame.go index=0", finished=True)
        return SPRITE_FRAMES
    p.command("frames 4")
    for k in range(4):
        p.command("run frame.go index=%d" % k)
        p.command("run draw.pixel x=%d y=%d colour=%d" % (3 + 2 * k, 5 + k, 40 + k))
    p.command("run frame.go index=0")
    return 4


def editor_share(exe, animation):
    cw.EXE = exe
    shm = "/dev/shm" if os.path.isdir("/dev/shm") else None
    with tempfile.TemporaryDirectory(dir=shm) as tmp:
        p = cw.Program(tmp)
        try:
            p.find_window()
            vid = p.wait_for("the test picture's window", cw.picture_view)
            p.settled(vid)
            count = make_animation(p, animation)
            # The picture's new size is fitted to the window again.
            view = p.settled(vid)
            seen = fw.play_frames(p, view, min(count, 4))
            if len(seen) < min(count, 4):
                raise SystemExit("playback showed frames %r" % seen)
            # The test hook's state file rests while the program is timed
            # (users run no test hook); the hook counts the frames meanwhile.
            p.command("quiet %.1f" % (SETTLE_SECONDS + MEASURE_SECONDS + 1.0))
            time.sleep(SETTLE_SECONDS)
            share = share_over(p.process.pid, MEASURE_SECONDS)
            words = p.wait_for("the frames counted while quiet", lambda state: fw.hook_words(p, "quiet"))
            drawn, shown = int(words[0]), int(words[1])
            least = int(MEASURE_SECONDS * 10 * 0.8)
            if shown < min(count, least) or drawn < least:
                raise SystemExit("playback drew %d frames showing %d of the %d frames while measuring"
                                 % (drawn, shown, count))
            return share, drawn
        finally:
            p.stop()


def floor_share(floor):
    process = subprocess.Popen([floor, "--empty-window-loop", "10", str(MEASURE_SECONDS + 4)])
    try:
        time.sleep(2.0)
        return share_over(process.pid, MEASURE_SECONDS)
    finally:
        process.wait()


def main():
    build = os.environ.get("QRL_BUILD_DIR", os.path.join(HERE, "..", "build"))
    parser = argparse.ArgumentParser()
    parser.add_argument("--exe", default=os.path.join(build, "app", "quorel"))
    parser.add_argument("--floor", default=os.path.join(build, "bench", "bench_startup"))
    parser.add_argument("--animation", choices=["sprites", "pixel"], action="append")
    args = parser.parse_args()
    for animation in args.animation or ["sprites", "pixel"]:
        with open("/proc/loadavg") as f:
            load = f.read().split()[0]
        floor = floor_share(os.path.abspath(args.floor))
        editor, drawn = editor_share(os.path.abspath(args.exe), animation)
        print("%s: playback_share=%.4f floor_share=%.4f ratio=%.3f load=%s frames=%d"
              % (animation, editor, floor, editor / floor, load, drawn), flush=True)


if __name__ == "__main__":
    main()
