#!/usr/bin/python3
"""The Systems window, the New system wizard and the file dialog of the real
program under Xvfb, driven with xdotool.

Run by CTest (see app/CMakeLists.txt) as
    systems_window_test.py --exe build/app/quorel --out build/systems_window_test
Through the test folder of canvas_window_test.py the program opens the Systems
window ("systems"); the window and the wizard write where their controls are
to "systems.txt" and the file dialog to "dialog.txt" once a frame. The test
makes a machine with the wizard (its colours from a palette file chosen in
the Open dialog: a typed path completed with Tab, the "All files" type, the
list sorted by date), renames it in the editor and saves it, exports it (the
Save dialog's question about an existing file answered No leaves that file
byte for byte; a name typed without an extension gets ".qrlsystem") and
deletes it. Pictures of each state are kept in the --out folder.
"""
import os
import subprocess
import sys
import tempfile
import time
import unittest

from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import canvas_window_test as canvas  # noqa: E402
from canvas_window_test import Program, picture_view, xdotool  # noqa: E402


def read_state(program, name):
    """The lines of a state file: boxes by name (the last of a name wins) and
    the other lines as a list of (key, rest)."""
    try:
        with open(os.path.join(program.hook, name)) as f:
            lines = f.read().splitlines()
    except FileNotFoundError:
        return None
    boxes, other = {}, []
    for line in lines:
        words = line.split(" ")
        if words[0] == "box":
            boxes[" ".join(words[5:])] = tuple(int(v) for v in words[1:5])
        else:
            other.append((words[0], " ".join(words[1:])))
    return {"boxes": boxes, "lines": other, "values": dict(other)}


class SystemsWindowTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.program = Program(self.tmp.name)
        p = self.program
        p.find_window()
        p.settled(p.wait_for("the test picture's window", picture_view))
        xdotool("windowfocus", "--sync", p.window)  # no window manager gives it the keyboard
        self.systems_folder = os.path.join(self.tmp.name, "Quorel", "Systems")

    def tearDown(self):
        self.program.stop()
        self.tmp.cleanup()

    def wait(self, name, what, test, timeout=90):
        p = self.program
        end = time.time() + timeout
        state = None
        while time.time() < end:
            if p.process.poll() is not None:
                raise AssertionError("the program ended: " + p.output())
            state = read_state(p, name)
            if state and test(state):
                return state
            p.nudge_now_and_then()
            time.sleep(0.1)
        raise AssertionError("timed out waiting for %s; last state %r" % (what, state))

    def systems(self, what, test):
        return self.wait("systems.txt", what, test)

    def dialog(self, what, test):
        return self.wait("dialog.txt", what, test)

    def click(self, state, name):
        # A window that has just appeared is laid out unseen in its first frame,
        # so a box counts once it stayed put over two nudges: these files hold
        # no frame count, and a loaded machine may draw no frame between two
        # readings close together.
        file = "dialog.txt" if state is not None and "typed" in state["values"] else "systems.txt"
        box = state["boxes"][name]
        agreed = 0
        end = time.time() + 30
        while agreed < 2 and time.time() < end:
            self.program.nudge()
            time.sleep(0.3)
            now = read_state(self.program, file)
            if now and now["boxes"].get(name) == box:
                agreed += 1
            elif now and name in now["boxes"]:
                box, agreed = now["boxes"][name], 0
        x0, y0, x1, y1 = box
        self.program.move_to((x0 + x1) / 2, (y0 + y1) / 2)
        time.sleep(0.1)
        xdotool("click", "1")
        time.sleep(0.2)

    def type(self, text):
        xdotool("type", "--delay", "30", text)

    def key(self, *keys):
        xdotool("key", "--delay", "60", *keys)

    def select_all(self):
        # Control held across frames: the editor's frames read the modifiers once each.
        xdotool("keydown", "ctrl")
        time.sleep(0.3)
        xdotool("key", "a")
        time.sleep(0.3)
        xdotool("keyup", "ctrl")
        time.sleep(0.2)

    def grab(self, name):
        """A picture of the main window as the X server shows it."""
        path = os.path.join(canvas.OUT, name)
        subprocess.run(["import", "-window", self.program.window, path], check=True, capture_output=True)
        return Image.open(path).convert("RGB")

    def entries(self, state):
        return [rest for key, rest in state["lines"] if key == "entry"]

    def open_dialog(self, state, button, title):
        path = os.path.join(self.program.hook, "dialog.txt")
        if os.path.exists(path):
            os.remove(path)
        self.click(state, button)
        return self.dialog(title, lambda s: s["values"].get("title") == title and "path" in s["boxes"])

    def test_create_edit_export_and_delete_a_system(self):
        p = self.program
        tmp = self.tmp.name
        # Palette files for the wizard: two that the palette type shows, one it hides, of known ages.
        pal = os.path.join(tmp, "palettes")
        os.makedirs(pal)
        with open(os.path.join(pal, "four.gpl"), "w") as f:
            f.write("GIMP Palette\nName: four\n#\n0 0 0 black\n255 0 0 red\n0 255 0 green\n0 0 255 blue\n")
        with open(os.path.join(pal, "three.hex"), "w") as f:
            f.write("000000\nffffff\n808080\n")
        with open(os.path.join(pal, "notes.md"), "w") as f:
            f.write("not a palette\n")
        for name, when in (("four.gpl", 1000000), ("notes.md", 2000000), ("three.hex", 3000000)):
            os.utime(os.path.join(pal, name), (when, when))

        p.command("systems")
        state = self.systems("the Systems window", lambda s: s["values"].get("open") == "1"
                             and "New (guided)..." in s["boxes"])

        # The wizard: a name, then colours from a palette file.
        self.click(state, "New (guided)...")
        state = self.systems("the wizard", lambda s: "wizard" in s["values"] and "Name" in s["boxes"])
        self.assertEqual(state["values"]["problem"], "Give it a name.")
        self.click(state, "Name")
        self.type("Wonder 8")
        self.click(state, "Maker or family (optional)")
        self.type("Acme")
        state = self.systems("a name without problems", lambda s: s["values"].get("problem") == "")
        self.click(state, "Next")
        state = self.systems("step 2", lambda s: s["values"].get("wizard-step") == "1"
                             and "A fixed set of colours" in s["boxes"])
        self.click(state, "A fixed set of colours")
        state = self.systems("the import button", lambda s: "Import a palette file..." in s["boxes"])
        self.assertEqual(state["values"]["problem"], 'Import the colours, or choose "Any colour".')

        d = self.open_dialog(state, "Import a palette file...", "Import a palette")
        # A typed path completed with Tab, then entered.
        self.type(os.path.join(tmp, "palet"))
        self.key("Tab")
        d = self.dialog("the completed path", lambda s: s["values"].get("typed") == pal + "/")
        self.key("Return")
        d = self.dialog("the palette folder", lambda s: s["values"].get("folder") == pal)
        self.assertEqual(self.entries(d), ["four.gpl", "three.hex"])
        # The "All files" type shows the notes too.
        self.click(d, "type")
        d = self.dialog("the type list", lambda s: "type 1" in s["boxes"])
        self.click(d, "type 1")
        d = self.dialog("every file", lambda s: len(self.entries(s)) == 3)
        self.assertEqual(self.entries(d), ["four.gpl", "notes.md", "three.hex"])
        # Sorted by date: newest first on the first click, oldest first on the second.
        self.click(d, "header Modified")
        d = self.dialog("newest first", lambda s: self.entries(s) == ["three.hex", "notes.md", "four.gpl"])
        self.click(d, "header Modified")
        d = self.dialog("oldest first", lambda s: self.entries(s) == ["four.gpl", "notes.md", "three.hex"])
        # A file that does not exist is refused by the dialog itself.
        self.click(d, "path")
        self.type("missing.gpl")
        self.key("Return")
        d = self.dialog("the refusal", lambda s: s["values"].get("message", "").startswith('"missing.gpl" wasn'))
        self.select_all()
        self.type("four.gpl")
        self.key("Return")
        self.dialog("the dialog closing", lambda s: "closed" in s["values"])
        state = self.systems("four colours", lambda s: s["values"].get("problem") == "")

        for step in ("2", "3", "4"):
            self.click(state, "Next")
            state = self.systems("step " + step, lambda s, step=step: s["values"].get("wizard-step") == step)
        self.click(state, "Create")
        state = self.systems("the new machine", lambda s: ("system", "user Acme Wonder 8") in s["lines"]
                             and "wizard" not in s["values"])
        self.assertEqual(state["values"]["status"],
                         "Created Acme Wonder 8. It's in the New image dialog, and in File > Systems.")
        self.assertEqual(state["values"]["new-image"], "1")
        # The New image dialog opened over the window; Escape closes it.
        self.key("Escape")
        state = self.systems("the New image dialog closed", lambda s: s["values"].get("new-image") == "0")
        made = os.path.join(self.systems_folder, "Acme Wonder 8.qrlsystem")
        with open(made) as f:
            text = f.read()
        self.assertIn("\nqrlsystem 1\n", text)
        self.assertIn("name = Wonder 8\n", text)
        with open(os.path.join(tmp, "Quorel", "settings.ini")) as f:
            self.assertIn("last_system=Acme Wonder 8", f.read())

        # The editor, on the new machine (the window chose it): rename and save.
        state = self.systems("the new machine chosen and scrolled into view", lambda s: "Export..." in s["boxes"]
                             and s["boxes"]["system Acme Wonder 8"][3] < s["boxes"]["New (guided)..."][1])
        self.click(state, "Name")
        self.select_all()
        self.type("Wonder 9")
        state = self.systems("a change", lambda s: s["values"].get("dirty") == "1")
        self.key("Return")
        self.click(state, "Save")
        state = self.systems("the save", lambda s: s["values"].get("message")
                             == "Saved. New images can use it straight away.")
        with open(made) as f:
            self.assertIn("name = Wonder 9\n", f.read())

        # Export: the question about an existing file answered No keeps it byte for byte.
        out = os.path.join(tmp, "out")
        os.makedirs(out)
        old = os.path.join(out, "existing.qrlsystem")
        old_bytes = b"qrlsystem 1\n# kept as it is\r\nname = Old\n"
        with open(old, "wb") as f:
            f.write(old_bytes)
        before = self.grab("systems_1_before_export.png")
        d = self.open_dialog(state, "Export...", "Export a system")
        # The dialog is drawn over the window's last picture, dimmed.
        during = self.grab("systems_2_export_dialog.png")
        x0, y0 = d["boxes"]["Up"][0], d["boxes"]["Up"][1]
        points = [(5, 5), (5, before.height // 2), (before.width - 5, before.height - 5), (x0 - 20, y0 - 40)]
        for point in points:
            was, now = before.getpixel(point), during.getpixel(point)
            for a, b in zip(was, now):
                self.assertLessEqual(abs(a * 145 / 255 - b), 3, (point, was, now))
        self.assertTrue(any(sum(before.getpixel(pt)) > 60 for pt in points))  # not a black picture
        self.assertEqual(d["values"]["typed"], "Acme Wonder 9.qrlsystem")
        self.select_all()
        self.type(os.path.join(out, "existing"))
        self.key("Return")
        d = self.dialog("the question", lambda s: s["values"].get("ask") == "1" and "No" in s["boxes"])
        self.click(d, "No")
        d = self.dialog("the question gone", lambda s: "ask" not in s["values"])
        with open(old, "rb") as f:
            self.assertEqual(f.read(), old_bytes)
        self.click(d, "path")
        self.select_all()
        self.type(os.path.join(out, "fresh"))
        self.key("Return")
        state = self.systems("the export", lambda s: s["values"].get("message")
                             == "Exported. Anyone can import that file with File > Systems.")
        with open(os.path.join(out, "fresh.qrlsystem")) as f:
            self.assertIn("name = Wonder 9\n", f.read())
        with open(old, "rb") as f:
            self.assertEqual(f.read(), old_bytes)

        # Delete.
        self.click(state, "Delete...")
        state = self.systems("the delete question", lambda s: "asking" in s["values"] and "Delete" in s["boxes"])
        self.click(state, "Delete")
        state = self.systems("the delete", lambda s: s["values"].get("message") == "Deleted.")
        self.assertEqual(state["values"]["selected"], "0")
        self.assertFalse(os.path.exists(made))
        self.assertNotIn(("system", "user Acme Wonder 9"), state["lines"])


if __name__ == "__main__":
    canvas.main()
