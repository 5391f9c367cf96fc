#!/usr/bin/python3
"""The window's own message boxes, the New image dialog's Enter and the
screen settling by itself, in the real program under Xvfb.

Run by CTest (see app/CMakeLists.txt) as
    shell_window_test.py --exe build/app/quorel --out build/shell_window_test ShellTest.test_<case>
Unlike the other window tests, messages are not sent to standard error: the
program draws its boxes in its own window, the test hook reports the box
shown (messagebox.txt: caption, kind, text and where its buttons are), and
the test answers them with clicks and keys as a user would. Pictures of the
window are kept in the --out folder.
"""
import argparse
import os
import signal
import subprocess
import sys
import tempfile
import time
import unittest

from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import fake_input  # noqa: E402
import files_window_test as fw  # noqa: E402

EXE = None
OUT = None


class Program(fw.Program):
    """The editor with its boxes drawn in its window (no QUOREL_MESSAGES)."""

    def __init__(self, home, args=(), answers=()):
        super().__init__(home, args, answers, messages_to_stderr=False)

    def lines(self, name):
        try:
            with open(os.path.join(self.hook, name)) as f:
                return f.read().splitlines()
        except FileNotFoundError:
            return None

    def boxes(self, name):
        """The named boxes a hook file reports: {name: (x0, y0, x1, y1)}."""
        out = {}
        for line in self.lines(name) or []:
            words = line.split(" ")
            if words[0] == "box":
                out[" ".join(words[5:])] = tuple(int(v) for v in words[1:5])
        return out

    def message_box(self):
        """The box shown as a dict (caption, kind, text, buttons), or None."""
        lines = self.lines("messagebox.txt")
        if not lines or lines[0] == "closed":
            return None
        box = {"buttons": self.boxes("messagebox.txt")}
        for line in lines:
            key, _, value = line.partition(" ")
            if key in ("caption", "kind", "text"):
                box[key] = value
        return box if "caption" in box else None

    def wait_box(self, what, test=lambda b: True, timeout=60):
        end = time.time() + timeout
        last = None
        while time.time() < end:
            if self.process.poll() is not None:
                raise AssertionError("the program ended: " + self.output())
            last = self.message_box()
            if last and test(last) and len(last["buttons"]) >= 1:
                return last
            self.nudge_now_and_then()
            time.sleep(0.1)
        raise AssertionError("timed out waiting for %s; last box %r\n%s" % (what, last, self.output()))

    def window_id(self):
        return subprocess.run(["xdotool", "search", "--pid", str(self.process.pid)],
                              capture_output=True, text=True).stdout.split()[-1]

    def click_at(self, box):
        wid = self.window_id()
        x, y = (box[0] + box[2]) // 2, (box[1] + box[3]) // 2
        fake_input.xdotool("mousemove", "--window", wid, str(x), str(y))
        time.sleep(0.3)
        fake_input.xdotool("mousedown", "1")
        time.sleep(0.15)
        fake_input.xdotool("mouseup", "1")

    def key(self, *keys):
        wid = self.window_id()
        for k in keys:
            subprocess.run(["xdotool", "key", "--window", wid, k], check=True)
            time.sleep(0.3)

    def grab(self, name):
        """The window as it is now, with no event sent to the program."""
        path = os.path.join(OUT, name)
        subprocess.run(["import", "-window", self.window_id(), path], check=True, capture_output=True)
        return Image.open(path).convert("RGB")


def ink(image, box):
    """How many pixels of a box differ clearly from its most common colour."""
    region = image.crop(box)
    colours = region.getcolors(region.width * region.height)
    common = max(colours)[1]
    return sum(n for n, c in colours if sum(abs(a - b) for a, b in zip(c, common)) > 120)


class ShellTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.addCleanup(self.tmp.cleanup)
        self.home = self.tmp.name
        self.autosaves = os.path.join(self.home, "state", "Quorel", "Autosave")

    def run_editor(self, *args, answers=()):
        program = Program(self.home, args, answers)
        self.addCleanup(program.stop)
        return program

    def changed_canvas(self, answers=()):
        p = self.run_editor(answers=answers)
        p.wait_for("the start canvas", p.session_named("Untitled 1"))
        p.command("run draw.pixel x=2 y=3 colour=9")
        p.wait_for("the change", lambda s: "*" in s["title"])
        return p

    def test_closing_a_changed_canvas_asks_in_the_window(self):
        p = self.changed_canvas()
        p.command("close")
        box = p.wait_box("the question", lambda b: set(b["buttons"]) == {"Yes", "No", "Cancel"})
        self.assertEqual(box["caption"], "Quorel")
        self.assertEqual(box["kind"], "question")
        self.assertEqual(box["text"], "Save changes to Untitled 1 before closing it?")
        time.sleep(1.0)  # no event: the box must show by itself
        image = p.grab("close_question.png")
        # Where the buttons stand now: a box is laid out again once its first
        # frame has measured it, so the first reading may be stale.
        buttons = p.wait_box("the question")["buttons"]
        for label, button in buttons.items():
            with self.subTest(button=label):
                # The label is drawn: some pixels inside the button are ink.
                self.assertGreater(ink(image, button), 8, "the %s button is drawn with its label" % label)
        text = (buttons["Yes"][0], buttons["Yes"][1] - 60, buttons["Cancel"][2], buttons["Yes"][1] - 4)
        self.assertGreater(ink(image, text), 40, "the question's text is drawn")

        # Cancel keeps the canvas with its change; the box goes.
        p.click_at(buttons["Cancel"])
        p.wait_for("the box closed", lambda s: p.message_box() is None)
        s = p.wait_for("the canvas", p.session_named("Untitled 1"))
        self.assertTrue(s["changed"])

        # N answers No: the canvas closes unsaved.
        p.command("close")
        p.wait_box("the question again")
        time.sleep(0.5)
        p.key("n")
        p.wait_for("the canvas closed", lambda s: not s["sessions"])
        self.assertIsNone(p.message_box())

    def test_closing_the_program_asks_and_saves_on_yes(self):
        target = os.path.join(self.home, "kept.qrx")
        p = self.changed_canvas(answers=[target])
        p.command("menu File/Exit")
        box = p.wait_box("the question", lambda b: b["text"].startswith("Save changes to Untitled 1"))
        # Frames go on while the box is open: the window still answers the hook.
        p.command("run draw.pixel x=3 y=3 colour=9")
        time.sleep(0.5)
        p.key("Return")  # Yes: saved through the Save dialog's answer, then the program ends
        self.assertEqual(p.process.wait(timeout=90), 0, p.output())
        self.assertTrue(os.path.isfile(target), p.output())
        with open(target, "rb") as f:
            self.assertEqual(f.read(4), b"QORL")
        self.assertIn("Yes", box["buttons"])

    def test_terminate_while_a_question_is_open_keeps_the_work(self):
        p = self.changed_canvas()
        p.command("close")
        p.wait_box("the question")
        p.process.send_signal(signal.SIGTERM)
        self.assertEqual(p.process.wait(timeout=60), 0, p.output())
        files = os.listdir(self.autosaves) if os.path.isdir(self.autosaves) else []
        self.assertEqual(len(files), 1, p.output())

    def test_a_notice_over_a_dialog_leaves_the_dialog_open(self):
        p = self.run_editor(answers=[os.path.join(self.home, "missing.png")])
        p.wait_for("the start canvas", p.session_named("Untitled 1"))
        p.command("new-image")
        p.wait_for("the dialog", lambda s: s["create"][2] > 0)
        p.command("open")  # the Open dialog's answer names a file that is not there
        box = p.wait_box("the notice", lambda b: b["kind"] == "notice")
        self.assertEqual(list(box["buttons"]), ["OK"])
        time.sleep(0.5)
        p.grab("notice_over_dialog.png")
        p.click_at(p.wait_box("the notice")["buttons"]["OK"])
        p.wait_for("the notice gone", lambda s: p.message_box() is None)
        time.sleep(0.5)
        s = p.wait_for("the dialog", lambda s: s["create"][2] > 0 and s)
        self.assertEqual(len(s["sessions"]), 1)
        # The dialog takes the keys again: Escape closes it.
        p.key("Escape")
        p.wait_for("the dialog closed", lambda s: s["create"][2] == 0)

    def test_enter_in_a_new_image_field_only_commits_the_field(self):
        p = self.run_editor()
        p.wait_for("the start canvas", p.session_named("Untitled 1"))
        p.command("new-image")
        p.wait_for("the dialog", lambda s: "Customise" in p.boxes("newimage.txt"))
        time.sleep(0.5)
        p.click_at(p.boxes("newimage.txt")["Customise"])
        p.wait_for("the Width field", lambda s: "Width" in p.boxes("newimage.txt"))
        time.sleep(0.5)
        width = p.boxes("newimage.txt")["Width"]
        p.click_at((width[0] + 4, width[1], width[0] + 40, width[3]))
        time.sleep(0.3)
        p.key("ctrl+a", "6", "4", "Return")
        time.sleep(1.0)
        s = p.wait_for("the dialog still open", lambda s: s["create"][2] > 0 and s)
        self.assertEqual([v["name"] for v in s["sessions"].values()], ["Untitled 1"], "nothing made yet")
        p.key("Return")
        s = p.wait_for("the new picture", lambda s: len(s["sessions"]) == 1 and p.session_named("Untitled 2")(s))
        self.assertEqual(s["size"][0], 64)

    def test_the_screen_settles_without_input(self):
        """A window that the end of a job opens, long after the last input,
        and a canvas tab clicked: the screen grabbed a while later with no
        event sent equals the screen once events have been sent (frames that
        no input asked for redraw only what changed)."""
        # The frames that follow input as a user gets them: this is what settles the screen.
        self.addCleanup(os.environ.__setitem__, "QUOREL_TEST_ACTIVE_MS", os.environ.get("QUOREL_TEST_ACTIVE_MS", ""))
        os.environ.pop("QUOREL_TEST_ACTIVE_MS", None)
        png = os.path.join(self.home, "pic.png")
        fw.make_png(png)
        p = self.run_editor(png)
        p.wait_for("the picture", p.session_named("pic (imported)"))
        wid = p.window_id()
        # The pointer rests on the status line, where a nudge changes nothing.
        fake_input.xdotool("mousemove", "--window", wid, "5", "5")
        p.command("job 0 0 2.5 new-image")
        time.sleep(2.5 + 3.0)  # the job's end, then past the frames that follow input
        idle = p.grab("settle_job_idle.png")
        for _ in range(3):
            p.nudge()
            time.sleep(0.4)
        s = p.wait_for("the New image dialog", lambda s: s["create"][2] > 0 and s)
        settled = p.grab("settle_job_nudged.png")
        create = tuple(int(v) for v in s["create"])
        self.assertEqual(idle.crop(create).tobytes(), settled.crop(create).tobytes(),
                         "the dialog was on screen before any event came")
        # Frames redraw only what changed: where the job's window closed and
        # the dialog opened, the screen is as whole as a frame drawn from
        # scratch.
        self.assertEqual(idle.tobytes(), settled.tobytes(), "the screen was whole before any event came")
        self.assert_whole(p, settled, "settle_job_whole.png")

        # A tab: the start canvas was replaced, so open a second canvas and
        # click the first one's tab in the dock (the Layers panel and the title
        # follow the canvas shown).
        p.key("Escape")
        p.wait_for("the dialog closed", lambda s: s["create"][2] == 0)
        second = os.path.join(self.home, "second.png")
        Image.new("RGB", (8, 6), (200, 30, 30)).save(second)
        p.command("run file.open path=" + second)
        p.wait_for("the second canvas", lambda s: "second (imported)" in s["title"])
        # Both canvases' windows laid out, in the one tab area they share.
        view = p.wait_for("the canvas areas", lambda s: len(s.get("views", {})) == 2 and
                          all(a[0] > 0 and a[1] > 0 for a in s["views"].values()) and
                          len(set(s["views"].values())) == 1 and next(iter(s["views"].values())))
        time.sleep(6.0)  # the status message of the opening has gone
        # The first canvas's tab, at the left end of the tab bar over the canvas.
        tab = (int(view[0]) + 12, int(view[1]) - 30, int(view[0]) + 40, int(view[1]) - 6)
        p.click_at(tab)
        time.sleep(3.0)  # no event after the click
        idle_title = subprocess.run(["xdotool", "getwindowname", wid], capture_output=True, text=True).stdout.strip()
        idle = p.grab("settle_tab_idle.png")
        for _ in range(3):
            p.nudge()
            time.sleep(0.4)
        settled_title = subprocess.run(["xdotool", "getwindowname", wid], capture_output=True,
                                       text=True).stdout.strip()
        settled = p.grab("settle_tab_nudged.png")
        self.assertEqual(settled_title, "pic (imported) - Quorel", "the click chose the first canvas")
        self.assertEqual(idle_title, settled_title)
        self.assertEqual(idle.tobytes(), settled.tobytes(), "the screen was whole before any event came")
        self.assert_whole(p, settled, "settle_tab_whole.png")

        # Small changes, each redrawn alone: a layer's row added, and then
        # the status message that said so ending with no input.
        p.command("run layer.add name=Ink")
        time.sleep(7.0)
        self.assert_whole(p, p.grab("settle_status_gone.png"), "settle_status_whole.png")

    def assert_whole(self, p, shown, name):
        """The screen `shown` (after frames that redrew only what changed)
        equals the window drawn whole."""
        p.command("redraw-window")
        time.sleep(0.5)
        whole = p.grab(name)
        self.assertEqual(shown.tobytes(), whole.tobytes(), "frames that redrew only what changed left the screen whole")

def main():
    global EXE, OUT
    parser = argparse.ArgumentParser()
    parser.add_argument("--exe", required=True)
    parser.add_argument("--out", default=tempfile.gettempdir())
    args, rest = parser.parse_known_args()
    EXE = fw.EXE = os.path.abspath(args.exe)
    OUT = args.out
    os.makedirs(OUT, exist_ok=True)
    unittest.main(argv=[sys.argv[0]] + rest)


if __name__ == "__main__":
    main()
