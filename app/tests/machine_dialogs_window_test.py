#!/usr/bin/python3
"""The machine dialogs of the real program under Xvfb, driven with xdotool.

Run by CTest (see app/CMakeLists.txt) as
    machine_dialogs_window_test.py --exe build/app/quorel --out build/machine_dialogs_test
The program starts with the canvas test's 16 x 16 palette picture and its test
folder (canvas_window_test.py); "fixture clashes" adds a 32 x 16 machine
picture with three clashing colour cells and "fixture photo" a 48 x 32
true-colour picture of some 1,500 colours. Each case opens one dialog through
the window (the Image menu, or the Paint options window's "Fix" button for
Fix colour clashes) on a picture that suits it, keeps a picture of its
preview in --out as <dialog>.png (Fix colour clashes and Convert also check
that the canvas shows it), and then:
- Cancel (clicked) and Escape each leave the picture's project bytes and its
  undo steps as they were;
- the dialog's OK button makes exactly one undo step with the dialog's label
  and shows the dialog's status text (Convert's Keep leaves the source as it
  was and keeps one new canvas named after the source and the machine).
The Filter window is opened the same way (Image > Adjust colours >
Posterise...): its preview shows on the canvas without changing the picture,
and Enter applies it as one undo step with its status text.
The dialogs write where they drew their windows and buttons to "machine.txt"
in the test folder; "project ID PATH" asks for a canvas's project bytes and
its undo labels.
"""
import os
import re
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import canvas_window_test as cw  # noqa: E402


def machine_state(program):
    """The open dialogs' windows, the noted buttons and the fix counts."""
    lines = cw.hook_lines(program, "machine.txt")
    if lines is None:
        return None
    state = {"open": {}, "boxes": {}, "fixcounts": None}
    for line in lines:
        words = line.split(" ")
        if words[0] == "open":
            state["open"][words[1]] = tuple(int(v) for v in words[2:6])
        elif words[0] == "box":
            state["boxes"][" ".join(words[5:])] = tuple(int(v) for v in words[1:5])
        elif words[0] == "fixcounts":
            state["fixcounts"] = (int(words[1]), int(words[2]))
    return state


def canvas_state(program):
    """Menu places by label, canvases (id -> name), the status message."""
    lines = cw.hook_lines(program, "canvas.txt")
    if lines is None:
        return None
    state = {"places": {}, "names": {}, "message": None, "frame": -1}
    for line in lines:
        words = line.split(" ")
        if words[0] == "frame":
            state["frame"] = int(words[1])
        elif words[0] == "place":
            state["places"].setdefault(" ".join(words[5:]), tuple(float(v) for v in words[1:5]))
        elif words[0] == "name":
            state["names"][int(words[1])] = " ".join(words[2:])
        elif words[0] == "message":
            state["message"] = " ".join(words[2:])
    return state


def window_height(program):
    out = cw.subprocess.run(["xdotool", "getwindowgeometry", program.window], capture_output=True, text=True).stdout
    return int(re.search(r"Geometry: \d+x(\d+)", out).group(1))


class MachineDialogsTest(unittest.TestCase):
    def setUp(self):
        self.tmp = cw.tempfile.TemporaryDirectory()
        self.program = cw.Program(self.tmp.name, mcp=True)
        p = self.program
        p.find_window()
        self.view = p.settled(p.wait_for("the test picture's window", cw.picture_view))
        self.source = self.session_named("Test picture")
        self.snapshots = 0

    def tearDown(self):
        self.program.stop()
        self.tmp.cleanup()

    # ---- reading and driving -------------------------------------------------
    def wait(self, what, read, test, timeout=90):
        p = self.program
        end = time.time() + timeout
        last = None
        while time.time() < end:
            if p.process.poll() is not None:
                raise AssertionError("the program ended: " + p.output())
            last = read(p)
            if last is not None and test(last):
                return last
            p.nudge_now_and_then()
            time.sleep(0.1)
        raise AssertionError("timed out waiting for %s; last state %r" % (what, last))

    def session_named(self, name):
        s = self.wait("a canvas named " + name, canvas_state, lambda s: name in s["names"].values())
        return next(sid for sid, n in s["names"].items() if n == name)

    def click_at(self, box):
        x0, y0, x1, y1 = box
        self.program.move_to((x0 + x1) / 2, (y0 + y1) / 2)
        time.sleep(0.2)
        self.program.nudge()
        time.sleep(0.1)
        cw.xdotool("click", "1")

    def place(self, label):
        """Where a menu entry is drawn, once two frames agree: a menu or
        submenu placed by its size may move after its first frame, which
        does not know that size yet."""
        s = self.wait("the menu entry " + label, canvas_state, lambda s: label in s["places"])
        end = time.time() + 30
        while time.time() < end:
            self.program.nudge()
            after = self.wait("two frames more with the menu entry " + label, canvas_state,
                              lambda n: n["frame"] >= s["frame"] + 2 or label not in n["places"])
            if after["places"].get(label) == s["places"][label]:
                return s["places"][label]
            s = self.wait("the menu entry " + label, canvas_state, lambda s: label in s["places"])
        raise AssertionError("the menu entry %s kept moving" % label)

    def click_place(self, label):
        x0, y0, x1, y1 = self.place(label)
        self.program.move_to(x0 + min(8, (x1 - x0) / 2), (y0 + y1) / 2)
        time.sleep(0.2)
        cw.xdotool("click", "1")

    def hover_place(self, label):
        x0, y0, x1, y1 = self.place(label)
        self.program.move_to(x0 + min(8, (x1 - x0) / 2), (y0 + y1) / 2)
        time.sleep(0.2)
        self.program.nudge()

    def open_from_image_menu(self, item, dialog, submenu=None):
        self.click_place("Image")
        if submenu:
            # A submenu opens under the pointer; one too wide for the right of
            # its menu opens over it, its first entry where the pointer is, so
            # it is hovered, not clicked.
            self.hover_place(submenu)
        self.click_place(item)
        return self.wait_open(dialog)

    def use_fixture(self, fixture, name, size):
        """A new canvas from the hook's fixture, its view active and settled."""
        p = self.program
        p.command("fixture " + fixture)
        sid = self.session_named(name)
        self.view = p.settled(p.wait_for(name + "'s window", lambda s: next(
            (v for v in s if s[v].get("active") and s[v].get("shown") and size in s[v].get("status", "")), None)))
        return sid

    def park_pointer(self):
        """The pointer on the empty end of the menu bar, away from the canvas
        (which frames the pixel under it)."""
        self.program.move_to(self.view["area"][2] - 20, 8)
        time.sleep(0.2)

    def wait_open(self, dialog):
        return self.wait(dialog + " open", machine_state, lambda s: dialog in s["open"])

    def wait_closed(self, dialog):
        return self.wait(dialog + " closed", machine_state, lambda s: dialog not in s["open"])

    def press_escape(self, closes=None):
        """Escape held down until the dialog `closes` has closed (or for a
        moment): a press and release inside one slow frame would be lost."""
        cw.xdotool("windowfocus", "--sync", self.program.window)
        cw.xdotool("keydown", "Escape")
        try:
            if closes:
                self.wait_closed(closes)
            else:
                for _ in range(3):
                    time.sleep(0.2)
                    self.program.nudge()
        finally:
            cw.xdotool("keyup", "Escape")
        self.program.nudge()
        time.sleep(0.3)

    def snapshot(self, sid):
        """Canvas sid's project bytes and its undo labels."""
        self.snapshots += 1
        path = os.path.join(self.tmp.name, "snapshot%d.qrx" % self.snapshots)
        self.program.command("project %d %s" % (sid, path))
        taken = os.path.join(self.program.hook, "commands.taken")
        end = time.time() + 20
        while (os.path.exists(taken) or not os.path.exists(path + ".history")) and time.time() < end:
            time.sleep(0.05)
        with open(path, "rb") as f:
            data = f.read()
        with open(path + ".history") as f:
            history = f.read().splitlines()
        self.assertGreater(len(data), 0, "a project file")
        return data, history

    def assertUnchanged(self, sid, before, what):
        data, history = self.snapshot(sid)
        self.assertEqual(history, before[1], what + ": the undo steps")
        self.assertTrue(data == before[0], what + ": the project's bytes differ")

    def canvas_outside(self, image, window):
        """The canvas area's pixels (every second one) outside a window."""
        x0, y0, x1, y1 = (int(v) for v in self.view["area"])
        wx0, wy0, wx1, wy1 = window
        return [image.getpixel((x, y)) for y in range(y0, y1, 2) for x in range(x0, x1, 2)
                if not (wx0 <= x < wx1 and wy0 <= y < wy1)]

    def assertPreviewOnCanvas(self, before, shown, window, what):
        """Some pixel of the canvas area, outside the dialog's window, changed."""
        self.assertTrue(self.canvas_outside(before, window) != self.canvas_outside(shown, window),
                        what + ": the canvas shows no preview")

    def run_dialog(self, name, open_dialog, ok, cancel, label, status, sid=None, escape_closes=True,
                   preview_on_canvas=False):
        """Cancel, Escape and OK on one dialog, which open_dialog opens and
        which shows its preview in <name>.png. Returns the status shown."""
        p = self.program
        sid = self.source if sid is None else sid
        before = self.snapshot(sid)
        self.park_pointer()
        plain = p.screenshot("%s_before.png" % name)

        # Cancel, clicked.
        state = open_dialog()
        self.park_pointer()
        shown = p.screenshot("%s.png" % name)
        if preview_on_canvas:
            self.assertPreviewOnCanvas(plain, shown, state["open"][name], name)
        self.assertTrue(plain.tobytes() != shown.tobytes(), name + ": the dialog shows")
        self.click_at(self.wait_open(name)["boxes"][name + "/" + cancel])
        self.wait_closed(name)
        self.assertUnchanged(sid, before, name + " after Cancel")

        # Escape.
        open_dialog()
        self.press_escape(name if escape_closes else None)
        self.assertUnchanged(sid, before, name + " after Escape")
        if not escape_closes:
            self.click_at(self.wait_open(name)["boxes"][name + "/" + cancel])
            self.wait_closed(name)
            self.assertUnchanged(sid, before, name + " after Escape and Cancel")

        # OK: one undo step with the dialog's label, and its status text.
        state = open_dialog()
        self.click_at(state["boxes"][name + "/" + ok])
        self.wait_closed(name)
        if label is not None:
            data, history = self.snapshot(sid)
            self.assertEqual(history, before[1] + [label], name + ": one undo step")
        else:
            self.assertUnchanged(sid, before, name + " after OK")
        message = self.wait(name + "'s status text", canvas_state,
                            lambda s: s["message"] is not None and re.fullmatch(status, s["message"]))["message"]
        return message

    # ---- the dialogs ------------------------------------------------------------
    def test_resize(self):
        # 16 x 16 is under 400 x 300: twice its size with Scale2x.
        self.run_dialog("resize", lambda: self.open_from_image_menu("Resize (shrink keeping edges, Scale2x...)...",
                                                                    "resize", "Pixel art"),
                        "Resize", "Cancel", "Resize", re.escape("Resized to 32 x 32. Undo puts it back."))
        size = self.wait("the picture resized", lambda p: cw.hook_lines(p, "canvas.txt"),
                         lambda lines: any(l.startswith("session %d size 32 32" % self.source) for l in lines))
        self.assertTrue(size)

    def test_extract_outlines(self):
        # A dark line across the middle of the picture's bright colours.
        self.program.run("draw.line", x0=3, y0=9, x1=13, y1=9, colour=1)
        self.run_dialog("outline", lambda: self.open_from_image_menu("Extract outlines to a layer...", "outline", "Pixel art"),
                        "Extract", "Cancel", "Extract outlines",
                        r"[1-9][0-9]* outline pixels on the new layer \"Outlines\" \(the original is unchanged\)\.")
        lines = cw.hook_lines(self.program, "canvas.txt")
        self.assertTrue(any(l.startswith("layer 1 ") and l.endswith(" Outlines") for l in lines), lines)

    def test_amiga_ham_picture(self):
        sid = self.use_fixture("photo", "Photo", "48 x 32")
        self.run_dialog("ham", lambda: self.open_from_image_menu("Amiga HAM picture (thousands of colours)...", "ham", "Pixel art"),
                        "OK", "Cancel", "Make Amiga HAM picture",
                        re.escape("An Amiga HAM6 picture: shown as HAM, its full colours kept. Save as HAM IFF "
                                  "from Export picture."), sid=sid)

    def test_fix_colour_clashes(self):
        p = self.program
        sid = self.use_fixture("clashes", "Clash picture", "32 x 16")
        p.command("panel Paint options")

        height = window_height(p)

        def open_fix():
            fix = self.wait("the Fix button", machine_state, lambda s: "Fix" in s["boxes"])["boxes"]["Fix"]
            # The Paint options window scrolls the button into sight.
            for _ in range(40):
                if fix[3] < height - 20:
                    break
                p.move_to(fix[0], min(fix[1], height - 60))
                cw.xdotool("click", "5")
                time.sleep(0.15)
                fix = self.wait("the Fix button", machine_state, lambda s: "Fix" in s["boxes"])["boxes"]["Fix"]
            self.click_at(fix)
            return self.wait("the fix counts", machine_state, lambda s: "fix" in s["open"] and s["fixcounts"])

        counts = None

        def open_and_count():
            nonlocal counts
            state = open_fix()
            counts = state["fixcounts"]
            return state

        # "Hold for the original": the canvas shows the picture as it is while
        # the button is held, and the same preview and counts once let go.
        self.park_pointer()
        plain = p.screenshot("fix_plain.png")
        state = open_and_count()
        first = counts
        hold = state["boxes"]["fix/Hold for the original"]
        p.move_to((hold[0] + hold[2]) / 2, (hold[1] + hold[3]) / 2)
        time.sleep(0.2)
        cw.xdotool("mousedown", "1")
        time.sleep(0.3)
        held = p.screenshot("fix_held.png")
        cw.xdotool("mouseup", "1")
        time.sleep(0.3)
        let_go = p.screenshot("fix_let_go.png")
        window = self.wait_open("fix")["open"]["fix"]
        self.assertTrue(self.canvas_outside(held, window) == self.canvas_outside(plain, window), "held: the picture")
        self.assertTrue(self.canvas_outside(let_go, window) != self.canvas_outside(plain, window),
                        "let go: the preview")
        self.assertEqual(self.wait_open("fix")["fixcounts"], first)
        self.click_at(self.wait_open("fix")["boxes"]["fix/Cancel"])
        self.wait_closed("fix")

        message = self.run_dialog("fix", open_and_count, "Apply", "Cancel", "Fix clashes", r"Fixed .*", sid=sid,
                                  escape_closes=False, preview_on_canvas=True)
        self.assertEqual(message, "Fixed %d cells (%d pixels changed)." % (counts[1], counts[0]))
        self.assertEqual(counts[1], 3, "three cells clash")
        # Fixed: the Paint options window has no clashes left to offer.
        self.wait("no Fix button", machine_state, lambda s: "Fix" not in s["boxes"])

    def test_convert_to_another_machine(self):
        p = self.program
        sid = self.use_fixture("photo", "Photo", "48 x 32")

        def results(state):
            return [sid for sid, name in state["names"].items() if name.startswith("Photo (")]

        message = self.run_dialog("convert", lambda: self.open_from_image_menu("Convert to another machine...",
                                                                              "convert"),
                                  "Keep", "Discard", None, r"Converted to .+\. The new image is unsaved\.",
                                  sid=sid, escape_closes=False, preview_on_canvas=True)
        machine = re.fullmatch(r"Converted to (.+)\. The new image is unsaved\.", message).group(1)
        # The source keeps its steps (the conversion is a new picture); the kept
        # result is one canvas named after the source and the machine, and
        # Discard and Escape left none behind.
        state = canvas_state(p)
        self.assertEqual([state["names"][r] for r in results(state)], ["Photo (%s)" % machine])

    def test_posterise_filter(self):
        # The Filter window from the Image menu: Posterise of the test
        # picture's palette previews on the canvas, and Enter applies it as
        # one palette step whose pixels keep their colour numbers.
        p = self.program
        sid = self.source
        before = self.snapshot(sid)
        self.park_pointer()
        plain = p.screenshot("posterise_before.png")
        self.click_place("Image")
        self.hover_place("Adjust colours")
        self.click_place("Posterise...")
        self.park_pointer()
        shown = self.wait("the palette's preview on the canvas", lambda p: p.screenshot("posterise.png"),
                          lambda image: image.tobytes() != plain.tobytes())
        self.assertTrue(shown)
        self.assertUnchanged(sid, before, "the preview")
        cw.xdotool("windowfocus", "--sync", p.window)
        cw.xdotool("keydown", "Return")
        try:
            message = self.wait("Posterise's status text", canvas_state,
                                lambda s: s["message"] is not None and s["message"].startswith("Posterise: "))
        finally:
            cw.xdotool("keyup", "Return")
        self.assertRegex(message["message"],
                         r"Posterise: [1-9][0-9]* palette colours changed \(the pixels kept their colour numbers\)\.")
        data, history = self.snapshot(sid)
        self.assertEqual(history, before[1] + ["Posterise"], "one undo step")


if __name__ == "__main__":
    cw.run_tests()
