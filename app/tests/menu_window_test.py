#!/usr/bin/python3
"""The main menu bar, the keyboard shortcuts and the About window of the real
program under Xvfb, driven with xdotool.

Run by CTest (see app/CMakeLists.txt) as
    menu_window_test.py --exe build/app/quorel --out build/menu_window_test
The program starts with the canvas test's known 16 x 16 picture and its test
folder (canvas_window_test.py), from which this reads the App's state (tool,
colours, settings, history, frame, zoom, whether the About window shows,
whether the keys met an open popup) and where the menu bar drew each menu and
entry. It starts with a settings.ini and a layout.ini that name shortcuts,
panels and windows that do not exist. Pictures of every menu and of the About
window are kept in the --out folder.

Each case runs a private X server of its own (Xvfb, with -noreset: a server
that resets when its last client leaves drops the layout setxkbmap gave it),
so that no other test's pointer or keys reach its window and changing its
keyboard layout touches no other test.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "cmake"))
import canvas_window_test as cw  # noqa: E402
import fake_input  # noqa: E402
import own_display  # noqa: E402

MENUS = ["File", "Edit", "Select", "Brush", "Image", "View", "Layer", "Window", "Help"]
# An entry of each menu, seen once the menu is open.
FIRST_ENTRY = {"File": "New image...", "Edit": "Swap left and right colours", "Select": "Rectangle",
               "Brush": "Pick up brush", "Image": "Convert to another machine...", "View": "Zoom in", "Layer": "New layer",
               "Window": "New view of this image", "Help": "About Quorel"}

# The most a step waits for the program to show its effect: the steps wait
# for the effect itself, and a machine under load may draw frames seconds apart.
WAIT = 120

SETTINGS = ("splash=0\ntransparency=1\ngrid=0\n"
            "[shortcuts]\nshortcut.undo=Ctrl+Q\nkey_Ctrl+Shift+K=no.such.command\npanel.Nowhere=1\n")
LAYOUT = ("[Dock][Main]\nPanel=Nowhere,History\nPanel=LeftTop,No such panel\nShortcut=Ctrl+Q,Undo\n"
          "[Window][No such window]\nPos=10,10\nSize=100,100\n[Shortcuts][Main]\nUndo=Ctrl+Q\n")


def app_state(program):
    """The App's line as a dict of numbers, the menu places by label, the status."""
    lines = cw.hook_lines(program)
    if lines is None:
        return None
    state = {"places": {}, "message": ""}
    for line in lines:
        words = line.split(" ")
        if words[0] == "frame":
            state["drawn"] = int(words[1])
        elif words[0] == "app":
            for key, value in zip(words[1::2], words[2::2]):
                state[key] = int(value)
        elif words[0] == "place":
            state["places"].setdefault(" ".join(words[5:]), tuple(float(v) for v in words[1:5]))
        elif words[0] == "message":
            state["message"] = " ".join(words[2:])
    return state if "tool" in state else None


class Driver:
    def __init__(self, tmp, display=None):
        self.program = cw.Program(tmp, SETTINGS, LAYOUT)
        self.program.find_window()
        xdotool("windowfocus", "--sync", self.program.window)
        vid = self.program.wait_for("the test picture's window", cw.picture_view)
        self.program.settled(vid)

    def state(self):
        return app_state(self.program)

    def wait(self, what, test, timeout=WAIT):
        return self.program.wait_nudged(what, self.state, test, timeout)

    def click(self, label):
        s = self.wait("the entry " + label, lambda s: label in s["places"])
        self.program.click_box(s["places"][label])

    def open_menu(self, name, entry, open_=True):
        """Clicks a menu's title and waits for the menu to open (or close)."""
        self.click(name)
        return self.wait("the %s menu %s" % (name, "open" if open_ else "closed"),
                         lambda s: (entry in s["places"]) == open_)

    def key(self, *keys):
        """Keys pressed one after another, each its own frame at least."""
        for k in keys:
            xdotool("key", "--delay", "60", k)
            time.sleep(0.15)
            self.program.nudge()

    def settle(self):
        """The state once two frames more were drawn after what was sent."""
        first = self.wait("a frame drawn", lambda s: "drawn" in s)["drawn"]
        return self.wait("two frames drawn", lambda s: s["drawn"] >= first + 2)


def xdotool(*args):
    fake_input.xdotool(*args)


# Keys, what to do first (test-folder commands), and what the App shows after.
# The picture starts with 256 colours, one layer, one frame, zoom fitted.
KEY_TABLE = [
    ("ctrl+z", ["run draw.pixel x=0 y=0 colour=5"], lambda s, b: s["undo"] == 0 and s["redo"] == 1),
    ("ctrl+shift+z", ["run draw.pixel x=0 y=0 colour=6", "run edit.undo"],
     lambda s, b: s["undo"] == b["undo"] + 1 and s["redo"] == 0),
    ("ctrl+y", ["run draw.pixel x=0 y=0 colour=7", "run edit.undo"], lambda s, b: s["redo"] == 0),
    ("u", ["run draw.pixel x=1 y=0 colour=7"], lambda s, b: s["undo"] == b["undo"] - 1),
    ("bracketright", [], lambda s, b: s["left"] == (b["left"] + 1) % 256),
    ("bracketleft", [], lambda s, b: s["left"] == (b["left"] - 1) % 256),
    ("2", ["frames 3"], lambda s, b: s["frame"] == (b["frame"] + 1) % 3),
    ("1", [], lambda s, b: s["frame"] == (b["frame"] - 1) % 3),
    ("comma", [], lambda s, b: s["tool"] == 14),
    ("d", [], lambda s, b: s["tool"] == 0),
    ("shift+m", [], lambda s, b: s["tool"] == 20),
    ("g", [], lambda s, b: s["grid"] == 1 - b["grid"]),
    ("t", [], lambda s, b: s["transparency"] == 1 - b["transparency"]),
    ("ctrl+1", [], lambda s, b: s["zoom"] == 4),  # actual pixels: one screen pixel a picture pixel
    ("equal", [], lambda s, b: s["zoom"] == 5),
    ("minus", [], lambda s, b: s["zoom"] == 4),
    ("ctrl+t", [], lambda s, b: s["views"] == b["views"] + 1),
    ("F1", [], lambda s, b: True),
    # The New image dialog is asked for (and, once it opens, keeps the keys).
    ("ctrl+n", [], lambda s, b: s["newimage"] == 1 or s["blocked"] == 1),
]


class MenuWindowTest(unittest.TestCase):
    # Each case runs on an X server of its own: with no window manager the
    # keys go where the pointer is, so tests sharing a server would type into
    # each other's windows; and the German case changes the keyboard layout.
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.driver = None
        self.server = start_private_x()
        if self.server is None:
            self.fail("no private X server started")
        self.old_display = os.environ.get("DISPLAY")
        os.environ["DISPLAY"] = self.server[1]

    def tearDown(self):
        if self.driver:
            self.driver.program.stop()
        self.server[0].terminate()
        self.server[0].wait()
        if self.old_display is None:
            os.environ.pop("DISPLAY", None)
        else:
            os.environ["DISPLAY"] = self.old_display
        self.tmp.cleanup()

    def start(self):
        self.driver = Driver(self.tmp.name)
        return self.driver

    def test_every_menu_opens_and_ctrl_s_waits_while_one_is(self):
        # Saving the untitled picture asks for a name; the answer is given here.
        saved = os.path.join(self.tmp.name, "saved.qrx")
        answers = os.path.join(self.tmp.name, "answers.txt")
        with open(answers, "w") as f:
            f.write(saved + "\n")
        os.environ["QUOREL_TEST_DIALOG_ANSWERS"] = answers
        self.addCleanup(os.environ.pop, "QUOREL_TEST_DIALOG_ANSWERS", None)
        d = self.start()
        s = d.state()
        # The settings file's own values came through its unknown lines.
        self.assertEqual((s["grid"], s["transparency"]), (0, 1))
        for name in MENUS:
            with self.subTest(menu=name):
                d.open_menu(name, FIRST_ENTRY[name])
                image = d.program.screenshot("menu_%s.png" % name)
                colours = image.crop((0, 0, image.width, image.height // 2)).getcolors(1 << 16)
                self.assertTrue(colours is None or len(colours) > 4, "a picture with something in it")
                if name == "File":
                    d.key("ctrl+s")
                    s = d.settle()
                    self.assertEqual(s["blocked"], 1)
                    self.assertFalse(os.path.exists(saved))
                d.open_menu(name, FIRST_ENTRY[name], open_=False)
        d.key("ctrl+s")
        end = time.time() + WAIT
        while not os.path.exists(saved) and time.time() < end:
            time.sleep(0.1)
        self.assertTrue(os.path.exists(saved), "Ctrl+S saved the picture once the menu closed")

    def test_about_window(self):
        d = self.start()
        d.open_menu("Help", "About Quorel")
        d.click("About Quorel")
        d.wait("the About window", lambda s: s["about"] == 1)
        image = d.program.screenshot("about.png")
        self.assertGreater(len(image.getcolors(1 << 20) or range(1000)), 8)
        d.key("Escape")
        d.wait("the About window closed", lambda s: s["about"] == 0)

    def test_select_menu_items_change_the_selection(self):
        d = self.start()
        base = d.state()["undo"]
        # Every pixel of the test picture has a colour of its own, so the left
        # colour selects one pixel, which Deselect then removes.
        items = ["Select all", "Invert selection", "Select the left colour", "Deselect"]
        for n, item in enumerate(items, 1):
            with self.subTest(item=item):
                d.open_menu("Select", FIRST_ENTRY["Select"])
                d.click(item)
                d.wait("the step of " + item, lambda s, n=n: s["undo"] == base + n)
        self.assertNotIn("There's no command", d.program.output())

    def run_keys(self, d, table):
        for keys, commands, check in table:
            with self.subTest(keys=keys):
                for c in commands:
                    d.program.command(c, finished=True)
                before = d.settle()
                d.key(keys)
                after = d.wait("the effect of " + keys, lambda s, b=before, c=check: c(s, b))
                if keys != "ctrl+n":
                    self.assertEqual(after["blocked"], 0)

    def test_keys(self):
        d = self.start()
        self.run_keys(d, KEY_TABLE)
        with open(os.path.join(d.program.hook, "opened.txt")) as f:
            self.assertTrue(f.read().startswith("https://"), "F1 opens the guide")

    def test_keys_on_a_german_layout(self):
        """Ctrl+Z is the key marked Z (where a US board has Y), Ctrl+Y the key
        marked Y; the bracket shortcuts reach the keys at the brackets' place
        (the keys marked Ue and +), the comma its own key."""
        if not shutil.which("setxkbmap"):
            self.skipTest("setxkbmap is needed (scripts/setup installs it)")
        subprocess.run(["setxkbmap", "de"], check=True, capture_output=True)
        # X key codes: z is on 29 (where a US board has Y); [ on no key
        # without AltGr.
        self.assertEqual(keycode_of(0x7A), 29)
        self.assertNotEqual(keycode_of(0x5B), 34)
        d = self.start()
        self.run_keys(d, [
            ("ctrl+z", ["run draw.pixel x=0 y=0 colour=5"], lambda s, b: s["undo"] == 0 and s["redo"] == 1),
            ("ctrl+y", [], lambda s, b: s["undo"] == 1 and s["redo"] == 0),
            ("34", [], lambda s, b: s["left"] == (b["left"] - 1) % 256),  # the key marked Ue
            ("35", [], lambda s, b: s["left"] == (b["left"] + 1) % 256),  # the key marked +
            ("comma", [], lambda s, b: s["tool"] == 14),
        ])


def xlib():
    import ctypes
    x = ctypes.cdll.LoadLibrary("libX11.so.6")
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x.XCloseDisplay.argtypes = [ctypes.c_void_p]
    return ctypes, x


def open_display(x):
    d = x.XOpenDisplay(os.environ["DISPLAY"].encode())
    if not d:
        raise AssertionError("cannot reach the X server " + os.environ["DISPLAY"])
    return d


def keycode_of(keysym):
    _, x = xlib()
    d = open_display(x)
    code = x.XKeysymToKeycode(d, keysym)
    x.XCloseDisplay(d)
    return code


def start_private_x():
    """A private Xvfb: the process and its display name, or None when none
    started."""
    process, name = own_display.start_server(own_display.SCREEN)
    return None if process is None else (process, name)


def main():
    cw.run_tests()

if __name__ == "__main__":
    main()
