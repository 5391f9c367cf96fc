#!/usr/bin/python3
"""Every window and panel of the real program under Xvfb draws its texts in
full: no label, caption, tab or line wider than its space, at the default
layout (CTest runs it on a big screen, where the window has its 1,400 x 900,
and on a 1,024 x 768 screen that the window fills) and at 200 % scale (on a
big screen, and on a 1,920 x 1,080 one: a logical screen of 960 x 540).

Run by CTest (see app/CMakeLists.txt) as
    text_fit_window_test.py --exe build/app/quorel --out build/text_fit_window_test
The program starts with the canvas test's known 16 x 16 picture and its test
folder (canvas_window_test.py), and with QUOREL_TEST_TEXT_FIT naming a file in
which each frame lists the texts it drew cut off (panels/text_fit_check.h).
Each step brings a panel to the front or opens a window, waits for the frames
after it, and reads that list. The 200 % case sets QUOREL_TEST_SCALE=2, the
scale a screen of 192 dots an inch gives. Pictures of each step are kept in
the --out folder.
"""
import os
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import canvas_window_test as cw  # noqa: E402

# The docked panels, each brought to the front of its area.
PANELS = ["Tools", "Paint options", "Palette", "Layers", "Tiles", "Frames", "Colour cycling", "Sprites",
          "References", "History", "Properties", "Terrains", "Block map", "Timeline"]
# Windows opened through the test folder: a name for the step, its commands,
# and the commands that close it again.
WINDOWS = [
    ("filter window", ["menu Image/Brightness and contrast..."], ["menu Image/Brightness and contrast..."]),
    # The filters whose own controls are widest: a hint under the curve, a
    # slider with a long name.
    ("curves window", ["menu Image/Curves..."], []),
    ("replace colours window", ["menu Image/Replace colours..."], []),
    ("gradient map window", ["menu Image/Gradient map..."], []),
    ("exposure window", ["menu Image/Exposure..."], []),
    ("noise window", ["menu Image/Noise..."], []),
    ("systems window", ["menu File/Systems..."], ["run window.show what=systems on=false"]),
    ("export window", ["menu File/Export..."], ["run window.show what=export on=false"]),
    ("copper window", ["menu Window/Copper (per-line colours)"], ["menu Window/Copper (per-line colours)"]),
    ("script console", ["menu Edit/Script console..."], []),
    ("command palette", ["menu Edit/Command palette..."], []),
    ("new image dialog", ["new-image"], []),
]
# The most a step waits for the program to draw what it was asked.
WAIT = 120


class TextFit:
    """The program on the test picture, with its cut-text record."""

    def __init__(self, tmp, scale=1):
        self.record = os.path.join(tmp, "cut.txt")
        self.scale = scale
        os.environ["QUOREL_TEST_TEXT_FIT"] = self.record
        os.environ["QUOREL_TEST_SCALE"] = str(scale)
        try:
            self.program = cw.Program(tmp, messages="window")
        finally:
            del os.environ["QUOREL_TEST_TEXT_FIT"]
            del os.environ["QUOREL_TEST_SCALE"]
        self.program.find_window()
        self.program.settled(self.program.wait_for("the test picture's window", cw.picture_view))

    def drawn(self):
        lines = cw.hook_lines(self.program) or []
        return int(lines[0].split(" ")[1]) if lines and lines[0].startswith("frame ") else -1

    def frames_after(self, count=4):
        """Waits until `count` more frames were drawn."""
        first = self.drawn()
        end = time.time() + WAIT
        while self.drawn() < first + count:
            if time.time() > end:
                raise AssertionError("the program drew no frames; output: " + self.program.output())
            self.program.nudge()
            time.sleep(0.1)

    def cuts(self, step):
        """The cut texts of the last frame, each as "window: how: text", after `step`."""
        self.frames_after()
        self.program.screenshot("%s-%s.png" % (self.scale, step.replace(" ", "_")))
        try:
            with open(self.record) as f:
                return [line.replace("\t", ": ") for line in f.read().splitlines() if line]
        except FileNotFoundError:
            return []

    def step(self, name, commands):
        for c in commands:
            self.program.command(c, finished=True)
        return ["%s -- %s" % (name, cut) for cut in self.cuts(name)]

    def press(self, key):
        cw.xdotool("key", "--window", self.program.window, key)
        self.frames_after()

    def walk(self, tmp):
        """Every panel and window; the cut texts found, one a line."""
        found = self.step("start", [])
        for panel in PANELS:
            found += self.step(panel, ["panel " + panel])
        for name, commands, closing in WINDOWS:
            found += self.step(name, commands)
            for c in closing:
                self.program.command(c, finished=True)
            self.press("Escape")
        # A message box: a file that is no picture opened.
        bad = os.path.join(tmp, "not a picture at all.png")
        with open(bad, "wb") as f:
            f.write(b"no picture here")
        found += self.step("message box", ["run file.open path=\"%s\"" % bad])
        self.press("Return")
        # A question in the window: closing a changed canvas.
        found += self.step("question", ["run draw.pixel x=0 y=0 colour=3", "close"])
        self.press("Escape")
        # A tile map with an object layer: the Map layers panel and the object
        # tool's options.
        path = cw.write_tiled_map(tmp, "things", 16, 8, 6, [(40, 40, 200)], 1, objects="Things")
        found += self.step("map", ["run file.open path=\"%s\"" % path])
        found += self.step("map layers", ["panel Layers"])
        found += self.step("object tool", ["map-layer 1", "object-mode 1", "panel Paint options"])
        found += self.step("block map on a map", ["panel Block map"])
        # The Plugins window, with a plugin that adds one of each kind (the
        # widest "Adds"); it stays open to the end.
        write_plugin(tmp)
        found += self.step("plugins window", ["menu Plugins/Reload plugins", "menu Plugins/Manage plugins..."])
        return found


def write_plugin(tmp):
    """A plugin with a menu item, a panel and a filter in the program's plugins folder."""
    folder = os.path.join(tmp, "Quorel", "plugins", "fit-check")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "plugin.json"), "w") as f:
        f.write('{"name": "Fit check", "version": "1.0", "author": "", "description": "One of each."}\n')
    with open(os.path.join(folder, "main.luau"), "w") as f:
        f.write("plugin.menu{ label = \"Nothing\", run = function() end }\n"
                "plugin.panel{ title = \"Fit check\", draw = function(ui) end }\n"
                "plugin.filter{ name = \"Same\", apply = function(pixels, width, height, settings, info) end }\n")


class TextFitWindowTest(unittest.TestCase):
    def setUp(self):
        self.tmp = cw.tempfile.TemporaryDirectory()
        self.program = None

    def tearDown(self):
        if self.program:
            self.program.program.stop()
        self.tmp.cleanup()

    def test_every_text_fits_at_the_default_layout(self):
        self.program = TextFit(self.tmp.name)
        found = self.program.walk(self.tmp.name)
        self.assertEqual(found, [], "texts cut off:\n" + "\n".join(found))

    def test_every_text_fits_at_200_percent(self):
        self.program = TextFit(self.tmp.name, scale=2)
        found = self.program.walk(self.tmp.name)
        self.assertEqual(found, [], "texts cut off:\n" + "\n".join(found))


if __name__ == "__main__":
    cw.run_tests()
