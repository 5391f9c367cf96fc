#!/usr/bin/python3
"""The Frames and History windows of the real program under Xvfb.

Run by CTest (see app/CMakeLists.txt) as
    frames_window_test.py --exe build/app/quorel --out build/frames_window_test
The program opens the 16 x 16 test picture of canvas_window_test.py. The test
gives it frames, plays them with the key 4 and measures, from /proc, how much
of a processor the idle program takes while a 10 frames a second animation
plays; then it screenshots the Frames and History windows into --out.
"""
import argparse
import io
import os
import random
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import canvas_window_test as cw  # noqa: E402

# The goal is under 5 % of a core. With Mesa's software driver a frame that
# playback asks for redraws only what changed (the canvas picture) over the
# picture last shown: that measured about 4 %, against about 24 % when it redrew
# the canvas window and the Frames panel whole, and 60 % when every frame
# redrew the whole interface. The limit leaves room for a loaded test machine;
# the figure is printed and kept in playback_cpu.txt.
CPU_LIMIT = 0.10


def hook_words(program, name):
    """The words after `name` on the hook's line that starts with it; None when there is none."""
    for line in cw.hook_lines(program) or []:
        if line.startswith(name + " "):
            return line.split()[1:]
    return None


def app_line(program):
    """The words of the hook's "app" line as a dict of name -> value."""
    words = hook_words(program, "app") or []
    return dict(zip(words[0::2], words[1::2]))


def kept_frames(program):
    """How many frames that playback alone asked for kept the last frame's interface."""
    words = hook_words(program, "kept")
    return int(words[0]) if words else 0


def still_frame(program, seconds=0.6):
    """The frame shown, once it stayed the same for `seconds` (None: it kept moving)."""
    end = time.time() + 10
    while time.time() < end:
        first = app_line(program).get("frame")
        time.sleep(seconds)
        if app_line(program).get("frame") == first:
            return first
    return None


def panel_rect(program):
    """The Frames panel's rectangle on screen (empty when hidden)."""
    words = hook_words(program, "framespanel")
    return tuple(float(v) for v in words[:4]) if words else (0, 0, 0, 0)


def grab(program):
    """The program's window as the X server shows it."""
    png = subprocess.run(["import", "-window", program.window, "png:-"], capture_output=True, check=True).stdout
    return cw.Image.open(io.BytesIO(png)).convert("RGB")


def play_frames(program, view, count):
    """Gives every frame 100 ms and plays them with the key 4; the frames seen
    while playback starts (at most a minute, until `count` were)."""
    program.command("run frame.duration ms=100 all=true")
    # The pointer over the canvas, so that the key goes to the program's shortcuts.
    program.move_to((view["area"][0] + view["area"][2]) / 2, (view["area"][1] + view["area"][3]) / 2)
    time.sleep(0.3)
    cw.xdotool("key", "--window", program.window, "4")
    seen = set()
    end = time.time() + 60
    while len(seen) < count and time.time() < end:
        program.nudge()
        seen.add(app_line(program).get("frame"))
        time.sleep(0.03)
    return seen


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    # utime and stime are fields 14 and 15 of the whole line (11 and 12 after the name).
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


class FramesWindowTest(unittest.TestCase):
    def setUp(self):
        # The test hook rewrites its state file every frame; on a disk file
        # system each replacing rename flushes the file, which would count as
        # the program's own work in the playback measurement.
        shm = "/dev/shm" if os.path.isdir("/dev/shm") else None
        self.tmp = cw.tempfile.TemporaryDirectory(dir=shm)
        self.program = cw.Program(self.tmp.name)

    def tearDown(self):
        self.program.stop()
        self.tmp.cleanup()

    def test_playing_ten_frames_a_second_keeps_the_processor_idle(self):
        p = self.program
        p.find_window()
        vid = p.wait_for("the test picture's window", cw.picture_view)
        view = p.settled(vid)
        p.command("frames 4")
        seen = play_frames(p, view, 4)
        self.assertGreaterEqual(len(seen), 4, "playback showed frames %r" % seen)
        # No input from here on: the program draws only the frames playback asks for.
        time.sleep(2.0)
        pid = p.process.pid
        start, began = cpu_seconds(pid), time.time()
        frames = set()
        while time.time() - began < 5.0:
            frames.add(app_line(p).get("frame"))
            time.sleep(0.013)
        share = (cpu_seconds(pid) - start) / (time.time() - began)
        print("processor share while playing 10 frames a second: %.1f %%" % (share * 100))
        with open(os.path.join(cw.OUT, "playback_cpu.txt"), "w") as f:
            f.write("%.4f\n" % share)
        self.assertEqual(len(frames), 4, "every frame showed while idle: %r" % frames)
        self.assertLess(share, CPU_LIMIT)
        p.screenshot("frames_playing.png")
        cw.xdotool("key", "--window", p.window, "4")

    def test_playback_shows_what_a_whole_frame_would(self):
        """Frames that playback asks for redraw only what changed over the
        picture last shown: what the X server shows must be what whole frames
        show, with nothing stale at the picture's edges or elsewhere."""
        self.check_playback_shows_whole_frames(
            [], lambda k: ["run draw.pixel x=%d y=%d colour=%d" % (3 * k, 15 - 2 * k, 40 + k)])

    def test_moving_sprites_play_as_whole_frames_show(self):
        """The same with eight sprites moving apart over a larger picture, so
        that a played frame is composited and redrawn in several parts."""
        def sprites(k):
            # Eight 16 x 16 sprites, each on a path of its own, the last one
            # through the picture's middle.
            lines = []
            for s in range(8):
                x = (17 * s + 3 * k * (1 + s % 3)) % 240 if s < 7 else 118 + 2 * k
                y = (29 * s + 2 * k * (1 + s % 2)) % 240 if s < 7 else 118 + 2 * k
                lines.append("run draw.rect x=%d y=%d w=16 h=16 colour=%d filled=true" % (x, y, 40 + s))
            return lines
        self.check_playback_shows_whole_frames(["run picture.resize kind=nearest width=256 height=256"], sprites)

    def check_playback_shows_whole_frames(self, start, lines_for_frame):
        p = self.program
        p.find_window()
        vid = p.wait_for("the test picture's window", cw.picture_view)
        view = p.settled(vid)
        for line in start:
            p.command(line, finished=True)
        p.command("frames 4")
        p.command("run frame.duration ms=100 all=true")
        for k in range(4):
            p.command("run frame.go index=%d" % k)
            p.command("\n".join(lines_for_frame(k)), finished=True)
        x0, y0, x1, y1 = (int(round(v)) for v in p.settled(vid)["area"])
        canvas = (x0, y0, x1, y1)
        # The pointer rests over the canvas throughout (the key goes to the
        # program's shortcuts), so its outline is in every picture.
        p.move_to((x0 + x1) / 2, (y0 + y1) / 2)
        p.command("onion 0 0")  # playback shows none; the stopped frames must not either
        shown = []
        for k in range(4):
            p.command("run frame.go index=%d" % k)
            time.sleep(0.4)
            shown.append(grab(p).crop(canvas))
        for k in range(1, 4):
            self.assertNotEqual(shown[0].tobytes(), shown[k].tobytes(), "frame %d looks like frame 0" % k)
        # Playback starts from the last frame stopped with onion skins off,
        # then with them on: they go as it starts, and that frame alone
        # redraws the whole picture; every other played frame redraws only
        # what changed.
        for onion, whole in (("0 0", 0), ("1 1", 1)):
            with self.subTest(onion=onion):
                p.command("onion " + onion)
                p.command("run frame.go index=3")
                time.sleep(0.4)
                if whole:
                    self.assertNotEqual(grab(p).crop(canvas).tobytes(), shown[3].tobytes(), "no onion skins show")
                before = [int(w) for w in hook_words(p, "played")]
                self.check_played_frames(p, canvas, shown)
                after = [int(w) for w in hook_words(p, "played")]
                self.assertEqual(after[0] - before[0], whole,
                                 "played frames that redrew the whole picture (of %d)" % (after[1] - before[1]))
                self.assertGreater(after[1], before[1], "no played frame redrew the picture in parts")

    def check_played_frames(self, p, canvas, shown):
        """Plays from the frame shown, stopped, and checks what it shows against `shown`."""
        cw.xdotool("key", "--window", p.window, "4")
        # No input from here on: only playback asks for frames. The status
        # line's "Playing" message goes after five seconds; once a whole loop
        # drew the same interface, frames keep it and redraw the picture only.
        time.sleep(5.5)
        kept = kept_frames(p)
        panel = tuple(int(round(v)) for v in panel_rect(p))
        seen = set()
        first = None
        # Grabs at uneven times, so that they do not keep landing on the same
        # frame of the 0.4 s loop.
        pauses = random.Random(4).sample([0.05 + 0.023 * k for k in range(24)], 24)
        for n in range(24):
            if n >= 12 and len(seen) >= 3:
                break
            g = grab(p)
            match = [k for k in range(4) if g.crop(canvas).tobytes() == shown[k].tobytes()]
            if not match:
                g.save(os.path.join(cw.OUT, "playback_mismatch.png"))
                for k in range(4):
                    shown[k].save(os.path.join(cw.OUT, "playback_frame_%d.png" % k))
            self.assertTrue(match, "grab %d: the canvas shows no whole frame's picture" % n)
            seen.add(match[0])
            # Outside the canvas and the Frames panel nothing changes while it plays.
            outside = g.copy()
            outside.paste((0, 0, 0), canvas)
            if panel[2] > panel[0] and panel[3] > panel[1]:
                outside.paste((0, 0, 0), panel)
            if first is None:
                first = outside
            if outside.tobytes() != first.tobytes():
                g.save(os.path.join(cw.OUT, "playback_outside.png"))
                first.save(os.path.join(cw.OUT, "playback_outside_first.png"))
            self.assertEqual(outside.tobytes(), first.tobytes(),
                             "grab %d: the window changed outside the canvas and the Frames panel" % n)
            time.sleep(pauses[n])
        self.assertGreaterEqual(len(seen), 3, "playback showed frames %r" % seen)
        self.assertGreater(kept_frames(p), kept, "no played frame kept the last frame's interface")
        # A key pressed meanwhile is heard: 4 stops playback.
        cw.xdotool("key", "--window", p.window, "4")
        self.assertIsNotNone(still_frame(p), "playback went on after the key that stops it")

    def test_played_frames_show_the_status_a_still_frame_shows(self):
        """Frames kept while playing show what the same frame shows when
        stopped, the status line too: where the pixel under the pointer
        changes in some frames only, its colour follows the played frame."""
        p = self.program
        p.find_window()
        vid = p.wait_for("the test picture's window", cw.picture_view)
        x0, y0, x1, y1 = (int(round(v)) for v in p.settled(vid)["area"])
        count = 8
        p.command("frames %d" % count)
        p.command("run frame.duration ms=100 all=true")
        p.command("onion 0 0")
        p.move_to((x0 + x1) / 2, (y0 + y1) / 2)
        time.sleep(0.5)
        p.nudge()
        pointer = p.wait_for("the pointer over the picture's middle",
                             lambda s: s[vid]["pointer"] if s[vid]["inside"] and s[vid]["pointer"] == (8, 8) else None)
        for k in range(count):
            p.command("run frame.go index=%d" % k)
            p.command("run draw.pixel x=%d y=%d colour=%d" % (k, 0, 40 + k))
            if k in (3, 4):
                p.command("run draw.pixel x=%d y=%d colour=77" % tuple(pointer))
        stills = []
        for k in range(count):
            p.command("run frame.go index=%d" % k)
            time.sleep(0.4)
            stills.append(grab(p))
        canvas = (x0, y0, x1, y1)
        self.assertNotEqual(stills[0].tobytes(), stills[3].tobytes())
        cw.xdotool("key", "--window", p.window, "4")
        began = time.time()

        def still_shown(g):
            return [k for k in range(count) if g.crop(canvas).tobytes() == stills[k].crop(canvas).tobytes()]

        # Once the "Playing" message has gone, only playback asks for frames.
        while time.time() - began < 60:
            g = grab(p)
            if [k for k in still_shown(g) if g.tobytes() == stills[k].tobytes()]:
                break
            time.sleep(0.2)
        time.sleep(1.0)
        kept = kept_frames(p)
        seen = set()
        pauses = random.Random(5).sample([0.04 + 0.017 * k for k in range(40)], 40)
        for n in range(40):
            g = grab(p)
            match = still_shown(g)
            self.assertTrue(match, "grab %d: the canvas shows no still frame's picture" % n)
            if g.tobytes() != stills[match[0]].tobytes():
                g.save(os.path.join(cw.OUT, "played_status_mismatch.png"))
                stills[match[0]].save(os.path.join(cw.OUT, "played_status_still.png"))
            self.assertTrue(g.tobytes() == stills[match[0]].tobytes(),
                            "grab %d: the window differs from still frame %d's" % (n, match[0]))
            seen.add(match[0])
            time.sleep(pauses[n])
        self.assertTrue(seen & {3, 4} and seen - {3, 4}, "playback showed frames %r" % seen)
        self.assertGreater(kept_frames(p), kept, "no played frame kept the last frame's interface")
        cw.xdotool("key", "--window", p.window, "4")
        self.assertIsNotNone(still_frame(p), "playback went on after the key that stops it")

    def test_a_shown_frames_panel_follows_playback(self):
        """While the Frames panel shows, it marks each played frame: every
        frame builds the interface."""
        p = self.program
        p.find_window()
        vid = p.wait_for("the test picture's window", cw.picture_view)
        view = p.settled(vid)
        p.command("frames 4")
        p.command("panel Frames")
        self.assertGreaterEqual(len(play_frames(p, view, 4)), 4)
        time.sleep(6.0)  # the "Playing" message has gone: only playback asks for frames
        panel = tuple(int(round(v)) for v in panel_rect(p))
        self.assertGreater(panel[3], panel[1], "the Frames panel shows")
        kept = kept_frames(p)
        pictures = set()
        for n in range(12):
            pictures.add(grab(p).crop(panel).tobytes())
            time.sleep(0.05 + 0.023 * n)
        self.assertGreaterEqual(len(pictures), 2, "the Frames panel did not follow the played frame")
        self.assertEqual(kept_frames(p), kept, "frames kept the interface while the Frames panel marks the frame")
        cw.xdotool("key", "--window", p.window, "4")
        self.assertIsNotNone(still_frame(p), "playback went on after the key that stops it")

    def test_frames_and_history_windows_screenshots(self):
        p = self.program
        p.find_window()
        p.wait_for("the test picture's window", cw.picture_view)
        p.command("frames 3")
        for x in range(4):
            p.command("run draw.pixel x=%d y=%d colour=%d" % (x, x, 40 + x))
        p.command("run frame.duration ms=250")
        p.command("run frame.add")
        p.command("run history.goto step=4")
        p.command("panel Frames")
        time.sleep(0.5)
        frames = p.screenshot("frames_window.png")
        p.command("panel History")
        time.sleep(0.5)
        history = p.screenshot("history_window.png")
        self.assertNotEqual(frames.tobytes(), history.tobytes())
        state = app_line(p)
        self.assertEqual(state.get("undo"), "4")
        self.assertEqual(state.get("redo"), "2")

    def test_picking_up_an_animated_brush_shows_its_settings(self):
        p = self.program
        p.find_window()
        vid = p.wait_for("the test picture's window", cw.picture_view)
        view = p.settled(vid)
        p.command("frames 3")
        p.command("panel Frames")
        time.sleep(0.5)
        before = p.screenshot("frames_no_animated_brush.png")
        p.command("menu Brush/Pick up animated brush")
        a, b = cw.screen_point(view, 2, 2), cw.screen_point(view, 6, 5)
        p.move_to(*a)
        cw.xdotool("mousedown", "1")
        for k in range(1, 6):
            p.move_to(a[0] + (b[0] - a[0]) * k / 5, a[1] + (b[1] - a[1]) * k / 5)
            time.sleep(0.05)
        cw.xdotool("mouseup", "1")
        p.wait_for("the pick-up's status", lambda s: "Picked up a 3-frame animated brush" in "\n".join(cw.hook_lines(p) or []))
        after = p.screenshot("frames_animated_brush.png")
        panel = tuple(int(round(v)) for v in panel_rect(p))
        self.assertGreater(panel[3], panel[1], "the Frames panel shows")
        self.assertNotEqual(before.crop(panel).tobytes(), after.crop(panel).tobytes(),
                            "the Frames panel shows the animated brush's settings")


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--exe", required=True)
    parser.add_argument("--out", required=True)
    args, rest = parser.parse_known_args()
    cw.EXE = args.exe
    cw.OUT = args.out
    os.makedirs(cw.OUT, exist_ok=True)
    unittest.main(argv=[sys.argv[0]] + rest)
