#!/usr/bin/python3
"""The canvas window of the real program under Xvfb, driven with xdotool.

Run by CTest (see app/CMakeLists.txt) as
    canvas_window_test.py --exe build/app/quorel --out build/canvas_window_test
The program opens a known 16 x 16 picture (QUOREL_TEST_PICTURE): pixel (x, y)
holds colour 16 y + x, coloured (16 x + 8, 16 y + 8, 100), colour 0
see-through. Through the folder named by QUOREL_TEST_HOOK the test reads what
each canvas window shows (zoom, pan, canvas area, pointer pixel, status text)
and asks for pictures of the window and for a second view. Pictures of each
state are kept in the --out folder.
"""
import argparse
import os
import re
import signal
import subprocess
import sys
import tempfile
import time
import unittest

from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import fake_input  # noqa: E402
from mcp_commands import McpCommands  # noqa: E402
from nudges import Nudging  # noqa: E402

EXE = None
OUT = None
ZOOMS = [1 / 16, 1 / 8, 1 / 4, 1 / 2, 1, 2, 3, 4, 6, 8, 12, 16, 24, 32, 48, 64]


def colour_of(x, y):
    return (16 * x + 8, 16 * y + 8, 100)


class Program(Nudging):
    """The program on the test picture, with its test folder; with `mcp`, its
    AI access on too, so that run() can run commands over its MCP socket."""

    def __init__(self, tmp, settings="splash=0\ntransparency=1\ngrid=0\n", layout=None, mcp=False, messages="stderr"):
        self.hook = os.path.join(tmp, "hook")
        os.makedirs(self.hook)
        data = os.path.join(tmp, "Quorel")
        os.makedirs(data)
        self.mcp = McpCommands.for_program(os.path.join(tmp, "run")) if mcp else None
        self.mcp_ready = False
        with open(os.path.join(data, "settings.ini"), "w") as f:
            f.write(settings + (self.mcp.settings() if self.mcp else ""))
        if layout is not None:
            with open(os.path.join(data, "layout.ini"), "w") as f:
                f.write(layout)
        env = dict(os.environ)
        for key in ("QUOREL_TEST_FRAMES", "QUOREL_TEST_SCREENSHOT"):
            env.pop(key, None)
        env.update({
            "XDG_DATA_HOME": tmp,
            "XDG_STATE_HOME": os.path.join(tmp, "state"),
            "QUOREL_MESSAGES": messages,
            "QUOREL_TEST_PICTURE": "1",
            "QUOREL_TEST_HOOK": self.hook,
        })
        if self.mcp:
            env.update(self.mcp.environment())
        # Output goes to a file: a pipe nobody reads fills up and stalls the program.
        self.log_path = os.path.join(tmp, "output.txt")
        self.log = open(self.log_path, "wb")
        self.process = subprocess.Popen([EXE], env=env, stdout=self.log, stderr=subprocess.STDOUT)
        self.window = None

    def output(self):
        self.log.flush()
        with open(self.log_path, "rb") as f:
            return f.read().decode(errors="replace")

    def stop(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(timeout=90)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.log.close()

    def state(self):
        """Views by id: zoom, pan, area, shown, pointer, inside, active, status."""
        lines = hook_lines(self)
        if lines is None:
            return {}
        views = {}
        for line in lines:
            words = line.split(" ")
            if words[0] == "view":
                n = words
                views[int(n[1])] = {
                    "active": n[3] == "1", "zoom": int(n[5]), "pan": (float(n[7]), float(n[8])),
                    "area": tuple(float(v) for v in n[10:14]), "shown": n[15] == "1",
                    "pointer": (int(n[17]), int(n[18])), "inside": n[20] == "1",
                }
            elif words[0] == "status":
                views.setdefault(int(words[1]), {})["status"] = line.split(" ", 2)[2] if len(words) > 2 else ""
        return views

    def wait_for(self, what, test, timeout=90):
        end = time.time() + timeout
        last = None
        while time.time() < end:
            if self.process.poll() is not None:
                raise AssertionError("the program ended: " + self.output())
            last = self.state()
            result = test(last)
            if result:
                return result
            time.sleep(0.05)
        raise AssertionError("timed out waiting for %s; last state %r" % (what, last))

    def settled(self, vid):
        """The view once its layout has stopped changing (the first frames
        arrange the panels and fit the picture)."""
        key = lambda v: (v["zoom"], v["pan"], v["area"])
        last = None
        end = time.time() + 30
        while time.time() < end:
            self.nudge()
            time.sleep(0.4)
            view = self.state().get(vid)
            if view and last and key(view) == key(last):
                return view
            last = view
        raise AssertionError("the canvas window kept changing: %r" % (last,))

    def command(self, text, finished=False):
        """Hands the program a test-folder command and waits until a frame has
        taken it; with `finished`, until its lines have run too. A loaded
        machine may draw its frames seconds apart, so the wait nudges now and
        then and has a generous cap."""
        path = os.path.join(self.hook, "commands.txt")
        taken = os.path.join(self.hook, "commands.taken")
        with open(path + ".new", "w") as f:
            f.write(text + "\n")
        os.rename(path + ".new", path)
        self.nudge()
        end = time.time() + 120
        while (os.path.exists(path) or (finished and os.path.exists(taken))) and time.time() < end:
            if self.process.poll() is not None:
                raise AssertionError("the program ended: " + self.output())
            self.nudge_now_and_then()
            time.sleep(0.05)
        if os.path.exists(path):
            raise AssertionError("the program did not take the command %r" % text)

    def run(self, command, **arguments):
        """Runs a registered command over the MCP socket (the program was
        started with mcp=True) and returns its message; a refusal fails the test."""
        if not self.mcp_ready:
            self.mcp.wait_ready(alive=lambda: self.process.poll() is None)
            self.mcp_ready = True
        self.nudge()
        return self.mcp.run(command, **arguments)

    def screenshot(self, name):
        path = os.path.join(OUT, name)
        if os.path.exists(path):
            os.remove(path)
        self.command("screenshot " + path)
        end = time.time() + 20
        while time.time() < end:
            self.nudge_now_and_then()
            if os.path.exists(path):
                time.sleep(0.2)
                try:
                    image = Image.open(path).convert("RGB")
                    image.load()
                    return image
                except OSError:
                    pass
            time.sleep(0.1)
        raise AssertionError("no picture of the window was written to " + path)

    def find_window(self):
        # Under a loaded two-core machine with software GL the first frame can
        # take a while; a program that ended is reported at once.
        end = time.time() + 90
        while time.time() < end:
            if self.process.poll() is not None:
                raise AssertionError("the program ended: " + self.output())
            # No window is looked for before the first frame wrote the test
            # folder's state: each search is an xdotool run of its own.
            if not os.path.exists(os.path.join(self.hook, "canvas.txt")):
                time.sleep(0.1)
                continue
            result = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "Test picture - Quorel"], capture_output=True, text=True)
            ids = result.stdout.split()
            for wid in ids:
                pid = subprocess.run(["xdotool", "getwindowpid", wid], capture_output=True, text=True).stdout.strip()
                if pid == str(self.process.pid):
                    self.window = wid
                    return wid
            time.sleep(0.2)
        raise AssertionError("the main window did not appear; windows of the program: %r; output: %s"
                             % (self.window_titles(), self.output()))

    def window_titles(self):
        result = subprocess.run(["xdotool", "search", "--pid", str(self.process.pid)], capture_output=True, text=True)
        titles = []
        for wid in result.stdout.split():
            name = subprocess.run(["xdotool", "getwindowname", wid], capture_output=True, text=True).stdout.strip()
            titles.append(name)
        return titles

    def move_to(self, x, y):
        xdotool("mousemove", "--window", self.window, str(int(x)), str(int(y)))

    def wait_nudged(self, what, read, test, timeout=90):
        """The state `read` gives once `test` holds for it. The program draws
        frames only when something happens and the state it writes trails by
        a frame or two, so it is nudged now and then."""
        last_nudge = [time.time()]

        def check(_):
            state = read()
            if state and test(state):
                return state
            if time.time() - last_nudge[0] > 0.4:
                self.nudge()
                last_nudge[0] = time.time()
            return None
        return self.wait_for(what, check, timeout)

    def click_box(self, box):
        """A click near the left end of a drawn item's box (x0, y0, x1, y1)."""
        x0, y0, x1, y1 = box
        self.move_to(x0 + min(8, (x1 - x0) / 2), (y0 + y1) / 2)
        time.sleep(0.2)
        xdotool("click", "1")

    def hold_keys(self, *keys):
        """Keys pressed one after another, each held for a few frames: a press
        and release within one frame would not be seen as a press."""
        for key in keys:
            xdotool("keydown", "--window", self.window, key)
            self.nudge()
            time.sleep(0.2)
            xdotool("keyup", "--window", self.window, key)
            self.nudge()
            time.sleep(0.2)


class McpProgramTest(unittest.TestCase):
    """A test case on the program (on the test picture, with its AI access
    on) in a temporary folder of its own, stopped and removed after it."""

    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.program = Program(self.tmp.name, mcp=True)

    def tearDown(self):
        self.program.stop()
        self.tmp.cleanup()


def hook_lines(program, name="canvas.txt"):
    """The lines of a file the program's test hook wrote; None before it wrote one."""
    try:
        with open(os.path.join(program.hook, name)) as f:
            return f.read().splitlines()
    except FileNotFoundError:
        return None


def wait_for_lines(program, what, read, test, timeout=90):
    """Polls `read(program)` (a reading of the test folder, None before there is
    one) until `test` holds for it, nudging the program now and then."""
    end = time.time() + timeout
    last = None
    while time.time() < end:
        if program.process.poll() is not None:
            raise AssertionError("the program ended: " + program.output())
        program.nudge_now_and_then()
        last = read(program)
        if last and test(last):
            return last
        time.sleep(0.05)
    raise AssertionError("timed out waiting for %s; last state %r" % (what, last))


def xdotool(*args):
    fake_input.xdotool(*args)


def view_sized(state, size):
    """The id of the shown view whose status names a picture or map of
    `size` ("16 x 16"), or None."""
    for vid, v in state.items():
        if v.get("shown") and size in v.get("status", ""):
            return vid
    return None


def picture_view(state):
    """The id of the shown view whose status names the 16 x 16 picture."""
    return view_sized(state, "16 x 16")


def write_tiled_map(folder, name, cell, across, down, colours, fill, objects=None):
    """A Tiled map `name`.tmx of across x down cells of cell x cell pixels,
    every cell holding tile `fill` (1 the first), on a tile set picture
    `name`.png of one flat tile a colour of `colours` side by side, with an
    empty object layer of that name above the tile layer "Ground" when
    `objects` names one; the map file's path."""
    tiles = Image.new("P", (len(colours) * cell, cell))
    tiles.putpalette([c for colour in colours for c in colour] + [0] * (768 - 3 * len(colours)))
    for k in range(1, len(colours)):
        for y in range(cell):
            for x in range(k * cell, (k + 1) * cell):
                tiles.putpixel((x, y), k)
    tiles.save(os.path.join(folder, name + ".png"))
    rows = [",".join([str(fill)] * across) for _ in range(down)]
    width, count = len(colours) * cell, len(colours)
    path = os.path.join(folder, name + ".tmx")
    with open(path, "w") as f:
        f.write('<?xml version="1.0" encoding="UTF-8"?>\n'
                '<map version="1.10" orientation="orthogonal" renderorder="right-down" width="%d" height="%d" '
                'tilewidth="%d" tileheight="%d" infinite="0" nextlayerid="%d" nextobjectid="1">\n'
                ' <tileset firstgid="1" name="%s" tilewidth="%d" tileheight="%d" tilecount="%d" columns="%d">\n'
                '  <image source="%s.png" width="%d" height="%d"/>\n'
                ' </tileset>\n'
                ' <layer id="1" name="Ground" width="%d" height="%d">\n'
                '  <data encoding="csv">\n%s\n</data>\n'
                ' </layer>\n'
                '%s'
                '</map>\n' % (across, down, cell, cell, 3 if objects else 2, name, cell, cell, count, count, name,
                               width, cell, across, down, ",\n".join(rows),
                               ' <objectgroup id="2" name="%s"/>\n' % objects if objects else ""))
    return path


def screen_point(view, px, py):
    """Window coordinates of the centre of picture pixel (px, py)."""
    f = ZOOMS[view["zoom"]]
    return (view["area"][0] + view["pan"][0] + (px + 0.5) * f,
            view["area"][1] + view["pan"][1] + (py + 0.5) * f)


def pixel_under(view, x, y):
    f = ZOOMS[view["zoom"]]
    return (int((x - view["area"][0] - view["pan"][0]) // f), int((y - view["area"][1] - view["pan"][1]) // f))


class CanvasWindowTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.program = Program(self.tmp.name)

    def tearDown(self):
        self.program.stop()
        self.tmp.cleanup()

    def assertColourAt(self, image, point, colour, what):
        got = image.getpixel((int(point[0]), int(point[1])))
        self.assertEqual(got, colour, "%s: at window point %r" % (what, point))

    def status_of(self, vid, x, y, zoom):
        return "%d, %d    colour %d    %d%%    16 x 16    Background    palette Main" % (
            x, y, 16 * y + x, int(ZOOMS[zoom] * 100))

    def test_open_zoom_pan_and_second_view(self):
        p = self.program
        p.find_window()
        vid = p.wait_for("the test picture's window", picture_view)
        view = p.settled(vid)
        self.assertTrue(view["active"])

        # The pointer over pixel (9, 5): the status line names it and its colour.
        x, y = screen_point(view, 9, 5)
        p.move_to(x, y)
        view = p.wait_for("the pointer over (9, 5)",
                          lambda s: s[vid] if s[vid]["pointer"] == (9, 5) and s[vid]["inside"] else None)
        self.assertEqual(view["status"], self.status_of(vid, 9, 5, view["zoom"]))
        image = p.screenshot("canvas_1_opened.png")
        self.assertColourAt(image, (x, y), colour_of(9, 5), "opened")
        # Every pixel of the picture shows its colour, see-through colour 0
        # as the checkerboard's darker grey.
        for py in range(16):
            for px in range(16):
                want = (158, 158, 158) if px == 0 and py == 0 else colour_of(px, py)
                point = screen_point(view, px, py)
                self.assertColourAt(image, (point[0] + 3, point[1] + 3), want, "pixel %d, %d" % (px, py))

        # The wheel zooms one step about the pointer: the pixel stays under it.
        zoom = view["zoom"]
        for clicks, button, step in ((1, "4", 1), (3, "5", -1)):
            for _ in range(clicks):
                xdotool("click", button)
                zoom += step
                view = p.wait_for("zoom step %d" % zoom, lambda s, z=zoom: s[vid] if s[vid]["zoom"] == z else None)
            self.assertEqual(pixel_under(view, x, y), (9, 5), "zoom %d" % zoom)
            p.nudge()
            view = p.wait_for("the status at zoom %d" % zoom,
                              lambda s, z=zoom: s[vid] if s[vid]["status"] == self.status_of(vid, 9, 5, z) else None)
            image = p.screenshot("canvas_2_zoom_%d.png" % zoom)
            self.assertColourAt(image, (x, y), colour_of(9, 5), "zoom %d" % zoom)

        # Dragging with the middle button pans by the pointer's movement.
        before = view["pan"]
        xdotool("mousedown", "2")
        time.sleep(0.3)
        for _ in range(10):
            xdotool("mousemove_relative", "--", "4", "3")
            time.sleep(0.03)
        time.sleep(0.3)
        xdotool("mouseup", "2")
        view = p.wait_for("the pan", lambda s: s[vid] if s[vid]["pan"] != before else None)
        time.sleep(0.3)
        view = p.state()[vid]
        self.assertEqual((view["pan"][0] - before[0], view["pan"][1] - before[1]), (40.0, 30.0))
        image = p.screenshot("canvas_3_panned.png")
        self.assertColourAt(image, (x + 40, y + 30), colour_of(9, 5), "panned")
        self.assertEqual(pixel_under(view, x + 40, y + 30), (9, 5))

        # A second view of the same picture opens in its own window, fitted.
        p.command("new-view")
        second = p.wait_for("a second view", lambda s: next(
            (v for v in s if v != vid and s[v].get("shown") and "16 x 16" in s[v].get("status", "")), None))
        view2 = p.settled(second)
        self.assertTrue(view2["active"])
        x2, y2 = screen_point(view2, 3, 12)
        p.move_to(x2, y2)
        view2 = p.wait_for("the pointer over (3, 12) in the second view",
                           lambda s: s[second] if s[second]["pointer"] == (3, 12) else None)
        self.assertEqual(view2["status"], self.status_of(second, 3, 12, view2["zoom"]))
        image = p.screenshot("canvas_4_second_view.png")
        self.assertColourAt(image, (x2, y2), colour_of(3, 12), "second view")
        # The first view keeps its own zoom and pan.
        self.assertEqual(p.state()[vid]["pan"], view["pan"])
        self.assertEqual(p.state()[vid]["zoom"], view["zoom"])


    def test_grid_lines(self):
        p = self.program
        p.find_window()
        vid = p.wait_for("the test picture's window", picture_view)
        view = p.settled(vid)
        p.move_to(view["area"][0] + 5, view["area"][1] + 5)  # off the picture: no pointer frame
        f = ZOOMS[view["zoom"]]
        self.assertGreaterEqual(4 * f, 4)
        ox, oy = view["area"][0] + view["pan"][0], view["area"][1] + view["pan"][1]

        def blend(colour):
            """The grid's orange (255, 160, 40) at alpha 170 over a colour."""
            a = 170 / 255
            return tuple(round(g * a + c * (1 - a)) for g, c in zip((255, 160, 40), colour))

        def near(got, want):
            return all(abs(g - w) <= 2 for g, w in zip(got, want))

        for w, h in ((4, 4), (5, 3)):
            p.command("grid %d %d" % (w, h))
            image = p.screenshot("canvas_5_grid_%dx%d.png" % (w, h))
            # A line at every cell boundary inside the picture, and none between.
            for bx in range(w, 16, w):
                x = int(ox + bx * f)
                py = 1
                y = int(oy + (py + 0.5) * f)
                self.assertTrue(near(image.getpixel((x, y)), blend(colour_of(bx, py))),
                                "column %d of %dx%d: %r" % (bx, w, h, image.getpixel((x, y))))
                self.assertEqual(image.getpixel((x + 2, y)), colour_of(bx, py))
            for by in range(h, 16, h):
                y = int(oy + by * f)
                x = int(ox + 2.5 * f)
                self.assertTrue(near(image.getpixel((x, y)), blend(colour_of(2, by))),
                                "row %d of %dx%d: %r" % (by, w, h, image.getpixel((x, y))))
                self.assertEqual(image.getpixel((x, y + 2)), colour_of(2, by))
        p.command("grid off")
        image = p.screenshot("canvas_6_grid_off.png")
        x, y = int(ox + 4 * f), int(oy + 1.5 * f)
        self.assertEqual(image.getpixel((x, y)), colour_of(4, 1))

    def test_focus_request_makes_a_view_active(self):
        p = self.program
        p.find_window()
        first = p.wait_for("the test picture's window", picture_view)
        p.settled(first)
        p.command("new-view")
        second = p.wait_for("a second view", lambda s: next(
            (v for v in s if v != first and s[v].get("shown") and s[v].get("active")), None))
        self.assertFalse(p.state()[first]["active"])
        p.command("focus %d 4" % first)
        state = p.wait_for("the first view in front", lambda s: s if s[first]["active"] and s[first]["shown"] else None)
        self.assertFalse(state[second]["active"])


    def test_a_script_hears_the_pointer_in_picture_pixels(self):
        # A script's "mouse" handler paints the pixel it is told of: the
        # pixel under the pointer, whatever the zoom and pan.
        p = self.program
        p.find_window()
        vid = p.wait_for("the test picture's window", picture_view)
        view = p.settled(vid)
        script = os.path.join(self.tmp.name, "pointer.lua")
        with open(script, "w") as f:
            f.write('qrl.on("mouse", function(e)\n'
                    '  if e.pressed == "left" then qrl.draw.pixel{ x = e.x, y = e.y, colour = 0 } end\n'
                    '  return e.pressed == "left"\n'
                    'end)\n')
        p.command("run script.run path=" + script, finished=True)
        x, y = screen_point(view, 5, 7)
        p.move_to(x, y)
        p.wait_nudged("the pointer over pixel 5, 7", lambda: p.state().get(vid, {}).get("status", ""),
                      lambda status: status.startswith("5, 7    colour 117    "))
        xdotool("click", "1")
        p.wait_nudged("the script's pixel under the pointer", lambda: p.state().get(vid, {}).get("status", ""),
                      lambda status: status.startswith("5, 7    colour 0    "))

def run_tests():
    """Runs the tests of the calling script on the display it was started on,
    with --exe and --out read into EXE and OUT."""
    global EXE, OUT
    parser = argparse.ArgumentParser()
    parser.add_argument("--exe", required=True)
    parser.add_argument("--out", required=True)
    args, rest = parser.parse_known_args()
    EXE = os.path.abspath(args.exe)
    OUT = os.path.abspath(args.out)
    os.makedirs(OUT, exist_ok=True)
    unittest.main(module="__main__", argv=[sys.argv[0], *rest])


def main():
    """Runs the tests of the calling script on an X display of its own (the
    tests move the real pointer, which must neither disturb nor be disturbed
    by other programs on a shared display)."""
    if os.environ.get("QRL_CANVAS_TEST_DISPLAY") != "own":
        os.environ["QRL_CANVAS_TEST_DISPLAY"] = "own"
        os.execvp("xvfb-run", ["xvfb-run", "-a", "-s", "-screen 0 1920x1080x24", sys.executable, *sys.argv])
    run_tests()

if __name__ == "__main__":
    main()
