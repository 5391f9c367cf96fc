#!/usr/bin/python3
"""Opening, saving, autosave and recovery in the real program under Xvfb.

Run by CTest (see app/CMakeLists.txt) as
    files_window_test.py --exe build/app/quorel FilesTest.test_<case>
The file dialogs are answered from the file named by
QUOREL_TEST_DIALOG_ANSWERS; the folder named by QUOREL_TEST_HOOK takes
actions (save as, close, open a recent file, move the autosave clock on, run
a command line) and reports the canvases (name, path, unsaved mark, autosave
file), the main window's title and the recovery list. Pictures are checked
against Pillow's reading of the same files.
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

EXE = None


def make_png(path):
    """An 8 x 6 palette PNG of 16 colours, written by Pillow."""
    image = Image.new("P", (8, 6))
    palette = []
    for i in range(16):
        palette += [i * 16, 255 - i * 15, (i * 53) % 256]
    image.putpalette(palette + [0] * (768 - len(palette)))
    image.putdata([(x * 3 + y * 5) % 16 for y in range(6) for x in range(8)])
    image.save(path)
    return image


def read_bytes(path):
    if not os.path.isfile(path):
        return None
    with open(path, "rb") as f:
        return f.read()


def rgba_of(image):
    return image.convert("RGBA").tobytes()


class Program:
    """One run of the editor with its own user folders, driven through the hook."""

    def __init__(self, home, args=(), answers=(), messages_to_stderr=True):
        self.home = home
        self.hook = os.path.join(home, "hook")
        os.makedirs(self.hook, exist_ok=True)
        for name in ("canvas.txt", "commands.txt"):
            if os.path.exists(os.path.join(self.hook, name)):
                os.remove(os.path.join(self.hook, name))
        data = os.path.join(home, "Quorel")
        os.makedirs(data, exist_ok=True)
        settings = os.path.join(data, "settings.ini")
        if not os.path.exists(settings):
            with open(settings, "w") as f:
                f.write("splash=0\n")
        self.answers = os.path.join(home, "answers.txt")
        with open(self.answers, "w") as f:
            f.write("".join(a + "\n" for a in answers))
        env = dict(os.environ)
        for key in ("QUOREL_TEST_FRAMES", "QUOREL_TEST_SCREENSHOT", "QUOREL_TEST_PICTURE"):
            env.pop(key, None)
        env.update({
            "XDG_DATA_HOME": home,
            "XDG_STATE_HOME": os.path.join(home, "state"),
            "QUOREL_MESSAGES": "stderr",
            "QUOREL_TEST_HOOK": self.hook,
            "QUOREL_TEST_DIALOG_ANSWERS": self.answers,
        })
        if not messages_to_stderr:
            env.pop("QUOREL_MESSAGES")  # boxes drawn in the window, answered by the test
        self.log_path = os.path.join(home, "output-%d.txt" % time.time_ns())
        self.log = open(self.log_path, "wb")
        self.process = subprocess.Popen([EXE, *args], env=env, stdout=self.log, stderr=subprocess.STDOUT)

    def output(self):
        self.log.flush()
        with open(self.log_path, "rb") as f:
            return f.read().decode(errors="replace")

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self.log.close()

    def state(self):
        """sessions by id (size, changed, autosave, name, path, mode), title, recover, message."""
        try:
            with open(os.path.join(self.hook, "canvas.txt")) as f:
                lines = f.read().splitlines()
        except FileNotFoundError:
            return None
        state = {"sessions": {}, "title": "", "recover": 0, "message": ""}
        for line in lines:
            words = line.split(" ")
            if words[0] == "session":
                state["sessions"][int(words[1])] = {
                    "size": (int(words[3]), int(words[4])), "changed": words[6] == "1",
                    "map": words[8] == "1", "autosave": " ".join(words[10:])}
            elif words[0] in ("name", "path", "mode"):
                rest = line.split(" ", 2)
                state["sessions"].setdefault(int(words[1]), {})[words[0]] = rest[2] if len(rest) > 2 else ""
            elif words[0] == "newimage":
                state["create"] = tuple(float(v) for v in words[1:5])
            elif words[0] == "view":
                state.setdefault("views", {})[int(words[1])] = tuple(float(v) for v in words[10:14])
            elif words[0] == "title":
                state["title"] = line[len("title "):]
            elif words[0] == "recover":
                state["recover"] = int(words[1])
                state["buttons"] = [tuple(float(v) for v in words[2 + 4 * i:6 + 4 * i]) for i in range(3)]
            elif words[0] == "message":
                state["message"] = line.split(" ", 2)[2]
        return state

    def wait_for(self, what, test, timeout=60):
        end = time.time() + timeout
        last = None
        while time.time() < end:
            if self.process.poll() is not None:
                raise AssertionError("the program ended: " + self.output())
            last = self.state()
            if last is not None:
                result = test(last)
                if result:
                    return result
            self.nudge()
            time.sleep(0.1)
        raise AssertionError("timed out waiting for %s; last state %r\n%s" % (what, last, self.output()))

    def session_named(self, name):
        return lambda s: next((v for v in s["sessions"].values() if v.get("name") == name), None)

    def command(self, text):
        path = os.path.join(self.hook, "commands.txt")
        end = time.time() + 30
        while os.path.exists(path) and time.time() < end:
            time.sleep(0.05)
        with open(path + ".new", "w") as f:
            f.write(text + "\n")
        os.rename(path + ".new", path)
        while os.path.exists(path) and time.time() < end:
            self.nudge()
            time.sleep(0.05)

    def picture(self):
        path = os.path.join(self.home, "picture-%d.raw" % time.time_ns())
        self.command("picture " + path)
        end = time.time() + 20
        while not os.path.exists(path) and time.time() < end:
            time.sleep(0.05)
        with open(path, "rb") as f:
            return f.read()

    def nudge(self):
        subprocess.run(["xdotool", "mousemove_relative", "--", "1", "0"], capture_output=True)
        subprocess.run(["xdotool", "mousemove_relative", "--", "-1", "0"], capture_output=True)

    def click_recover_button(self, index):
        """Clicks Recover (0), Discard (1) or Decide later (2) of the recovery window."""
        self.click_box(lambda s: s["buttons"][index])

    def click_box(self, box_of):
        """Clicks the middle of a box the hook reports, once it is drawn and settled."""
        self.wait_for("the button", lambda s: box_of(s)[2] > 0)
        time.sleep(0.5)  # the window settles at its size
        self.nudge()
        time.sleep(0.3)
        box = self.wait_for("the button", lambda s: box_of(s)[2] > 0 and box_of(s))
        wid = subprocess.run(["xdotool", "search", "--pid", str(self.process.pid)],
                             capture_output=True, text=True).stdout.split()[-1]
        x, y = int((box[0] + box[2]) / 2), int((box[1] + box[3]) / 2)
        subprocess.run(["xdotool", "mousemove", "--window", wid, str(x), str(y)], check=True)
        time.sleep(0.3)
        subprocess.run(["xdotool", "mousedown", "1"], check=True)
        time.sleep(0.15)
        subprocess.run(["xdotool", "mouseup", "1"], check=True)


class FilesTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        # Clean-ups run last first: each program started later is stopped
        # before its folder goes.
        self.addCleanup(self.tmp.cleanup)
        self.home = self.tmp.name
        self.autosaves = os.path.join(self.home, "state", "Quorel", "Autosave")

    def run_editor(self, *args, answers=()):
        program = Program(self.home, args, answers)
        self.addCleanup(program.stop)
        return program

    def test_opens_saves_as_and_reopens_from_the_recent_list(self):
        png = os.path.join(self.home, "pic.png")
        expected = rgba_of(make_png(png))
        project = os.path.join(self.home, "pic.qrx")
        p = self.run_editor(png, answers=[project])
        p.wait_for("the imported picture", p.session_named("pic (imported)"))
        self.assertEqual(p.state()["title"], "pic (imported) - Quorel")
        self.assertEqual(p.picture(), expected)

        p.command("save-as")
        s = p.wait_for("the project", lambda s: s["title"] == "pic.qrx - Quorel" and s)
        saved = next(v for v in s["sessions"].values() if v.get("path") == project)
        self.assertFalse(saved["changed"])
        self.assertTrue(os.path.exists(project))
        window = subprocess.run(["xdotool", "search", "--name", "^pic.qrx - Quorel$"], capture_output=True, text=True)
        self.assertTrue(window.stdout.split(), "the main window's title")

        p.command("close")
        p.wait_for("no canvas", lambda s: not s["sessions"] and s["title"] == "Quorel")
        p.command("open-recent 0")
        s = p.wait_for("the project again", lambda s: s["title"] == "pic.qrx - Quorel" and s)
        self.assertEqual([v["path"] for v in s["sessions"].values()], [project])
        self.assertEqual(p.picture(), expected)

        # A change shows the unsaved mark in the title.
        p.command("run draw.pixel x=1 y=1 colour=2")
        p.wait_for("the unsaved mark", lambda s: s["title"] == "pic.qrx * - Quorel")

    def test_autosave_survives_a_kill_and_recovers_pixel_for_pixel(self):
        png = os.path.join(self.home, "pic.png")
        make_png(png)
        p = self.run_editor(png)
        p.wait_for("the picture", p.session_named("pic (imported)"))
        p.command("run draw.pixel x=2 y=3 colour=9")
        changed = p.picture()
        p.command("clock-ahead 61")
        s = p.wait_for("the autosave file",
                       lambda s: next((v for v in s["sessions"].values() if v.get("autosave")), None))
        name = s["autosave"]
        self.assertRegex(name, r"^%d-\d+-pic imported\.qrx$" % p.process.pid)
        path = os.path.join(self.autosaves, name)
        end = time.time() + 30
        while not os.path.exists(path) and time.time() < end:
            time.sleep(0.1)
        self.assertTrue(os.path.exists(path))
        p.process.send_signal(signal.SIGKILL)
        p.process.wait()

        damaged = os.path.join(self.autosaves, "1-1-broken.qrx")
        with open(damaged, "wb") as f:
            f.write(b"QORL but nothing else of a project")
        q = self.run_editor()
        q.wait_for("the offer", lambda s: s["recover"] == 2)
        q.click_recover_button(0)
        s = q.wait_for("the recovered picture", q.session_named("pic imported (recovered)"))
        self.assertTrue(s["changed"])
        self.assertEqual(s["path"], "")
        self.assertEqual(q.picture(), changed)
        self.assertFalse(os.path.exists(path))
        # The damaged file stays listed, with its message, and on disk.
        q.wait_for("the damaged file left", lambda s: s["recover"] == 1)
        self.assertIn("broken.qrx", q.state()["message"])
        self.assertTrue(os.path.exists(damaged))
        q.click_recover_button(2)
        q.wait_for("the window closed", lambda s: s["recover"] == 0)
        self.assertTrue(os.path.exists(damaged))

    def test_terminate_keeps_unsaved_work_without_asking(self):
        png = os.path.join(self.home, "pic.png")
        make_png(png)
        for sig in (signal.SIGTERM, signal.SIGHUP):
            with self.subTest(signal=sig.name):
                for name in os.listdir(self.autosaves) if os.path.isdir(self.autosaves) else []:
                    os.remove(os.path.join(self.autosaves, name))
                p = self.run_editor(png)
                p.wait_for("the picture", p.session_named("pic (imported)"))
                p.command("run draw.pixel x=2 y=3 colour=9")
                p.wait_for("the change", lambda s: "*" in s["title"])
                settings = os.path.join(self.home, "Quorel", "settings.ini")
                os.remove(settings)
                p.process.send_signal(sig)
                self.assertEqual(p.process.wait(timeout=30), 0, p.output())
                self.assertTrue(os.path.exists(settings))
                files = os.listdir(self.autosaves)
                self.assertEqual(files, ["%d-2-pic imported.qrx" % p.process.pid], p.output())

                q = self.run_editor()
                q.wait_for("the offer", lambda s: s["recover"] == 1)
                q.stop()

    def test_new_image_replaces_the_untouched_start_canvas(self):
        p = self.run_editor()
        s = p.wait_for("the start canvas", p.session_named("Untitled 1"))
        p.command("new-image")
        p.click_box(lambda s: s["create"])
        s = p.wait_for("the new picture", lambda s: len(s["sessions"]) == 1 and p.session_named("Untitled 2")(s))
        self.assertEqual(s["size"], (320, 200))
        self.assertFalse(s["changed"])
        with open(os.path.join(self.home, "Quorel", "settings.ini")) as f:
            text = f.read()
        self.assertIn("last_mode=" + s["mode"], text)

    def test_bad_files_named_at_start_change_nothing(self):
        cases = {}
        with open(os.path.join(self.home, "text.png"), "w") as f:
            f.write("not a picture at all")
        cases["text.png"] = "Not a valid PNG"
        make_png(os.path.join(self.home, "whole.png"))
        with open(os.path.join(self.home, "cut.qrx"), "wb") as f:
            f.write(b"QORL\x3f\x00\x00\x00")
        cases["cut.qrx"] = "Could not open the file"
        os.mkdir(os.path.join(self.home, "x.png"))
        cases["x.png"] = "Could not open the file"
        os.symlink(os.path.join(self.home, "gone.png"), os.path.join(self.home, "dangling.png"))
        cases["dangling.png"] = "Could not open the file"
        if os.geteuid() != 0:
            locked = os.path.join(self.home, "locked.png")
            make_png(locked)
            os.chmod(locked, 0)
            cases["locked.png"] = "Could not open the file"
        for name, words in cases.items():
            with self.subTest(file=name):
                path = os.path.join(self.home, name)
                before = read_bytes(path)
                p = self.run_editor(path)
                s = p.wait_for("the start canvas", lambda s: s["sessions"] and s)
                self.assertEqual([v["name"] for v in s["sessions"].values()], ["Untitled 1"])
                out = p.output()
                self.assertIn("Could not open the file", out)
                self.assertIn(words, out)
                p.stop()
                after = read_bytes(path)
                self.assertEqual(before, after)


def main():
    global EXE
    parser = argparse.ArgumentParser()
    parser.add_argument("--exe", required=True)
    args, rest = parser.parse_known_args()
    EXE = os.path.abspath(args.exe)
    if not os.environ.get("DISPLAY"):
        os.execvp("xvfb-run", ["xvfb-run", "-a", "-s", "-screen 0 1920x1080x24", sys.executable, *sys.argv])
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == "__main__":
    main()
