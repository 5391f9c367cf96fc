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
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import fake_input  # noqa: E402
from nudges import Nudging  # noqa: E402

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


class Program(Nudging):
    """One run of the editor with its own user folders, driven through the hook."""

    def __init__(self, home, args=(), answers=(), wrap=(), env_extra=None, exe=None, hook="hook",
                 messages_to_stderr=True):
        self.home = home
        self.hook = os.path.join(home, hook)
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
        env.update(env_extra or {})
        if not messages_to_stderr:
            env.pop("QUOREL_MESSAGES")  # boxes drawn in the window, answered by the test
        self.log_path = os.path.join(home, "output-%d.txt" % time.time_ns())
        self.log = open(self.log_path, "wb")
        # `wrap` runs the program inside another (unshare): it must end up as
        # this process or kill its child when killed itself.
        self.process = subprocess.Popen([*wrap, exe or EXE, *args], env=env, stdout=self.log,
                                        stderr=subprocess.STDOUT)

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
            self.nudge_now_and_then()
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
            self.nudge_now_and_then()
            time.sleep(0.05)

    def picture(self):
        path = os.path.join(self.home, "picture-%d.raw" % time.time_ns())
        self.command("picture " + path)
        end = time.time() + 20
        while not os.path.exists(path) and time.time() < end:
            time.sleep(0.05)
        with open(path, "rb") as f:
            return f.read()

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
        fake_input.xdotool("mousemove", "--window", wid, str(x), str(y))
        time.sleep(0.3)
        fake_input.xdotool("mousedown", "1")
        time.sleep(0.15)
        fake_input.xdotool("mouseup", "1")


class FilesTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        # Clean-ups run last first: each program started later is stopped
        # before its folder goes.
        self.addCleanup(self.tmp.cleanup)
        self.home = self.tmp.name
        self.autosaves = os.path.join(self.home, "state", "Quorel", "Autosave")

    def run_editor(self, *args, answers=(), **kwargs):
        program = Program(self.home, args, answers, **kwargs)
        self.addCleanup(program.stop)
        return program

    def autosave_of(self, program):
        """The file name of the first canvas autosave the program reports, once it is on disk."""
        s = program.wait_for("the autosave file",
                             lambda s: next((v for v in s["sessions"].values() if v.get("autosave")), None))
        path = os.path.join(self.autosaves, s["autosave"])
        end = time.time() + 30
        while not os.path.exists(path) and time.time() < end:
            time.sleep(0.1)
        self.assertTrue(os.path.exists(path), path)
        return s["autosave"]

    def kill(self, program):
        program.process.send_signal(signal.SIGKILL)
        program.process.wait()
        time.sleep(0.3)  # a child killed with its unshare ends a moment later

    def autosave_files(self):
        return sorted(n for n in os.listdir(self.autosaves) if n.endswith(".qrx"))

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
        # The window's own title may follow the state the hook reports by a frame.
        end = time.time() + 60
        while True:
            window = subprocess.run(["xdotool", "search", "--name", "^pic.qrx - Quorel$"], capture_output=True,
                                    text=True)
            if window.stdout.split() or time.time() > end:
                break
            p.nudge_now_and_then()
            time.sleep(0.1)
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
        self.assertRegex(name, r"^[0-9a-f]{16}-\d+-pic\.qrx$")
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
        s = q.wait_for("the recovered picture", q.session_named("pic (recovered)"))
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
                self.assertEqual(p.process.wait(timeout=90), 0, p.output())
                self.assertTrue(os.path.exists(settings))
                files = self.autosave_files()
                self.assertEqual(len(files), 1, p.output())
                self.assertRegex(files[0], r"^[0-9a-f]{16}-2-pic\.qrx$")

                q = self.run_editor()
                q.wait_for("the offer", lambda s: s["recover"] == 1)
                q.stop()

    def test_an_idle_editor_autosaves(self):
        # One pixel drawn, then no input at all: the pass is due 20 s after the
        # start, long after the last frame that input or the status message
        # brought, so only a loop that wakes for it writes the file.
        png = os.path.join(self.home, "pic.png")
        make_png(png)
        p = self.run_editor(png, env_extra={"QUOREL_TEST_AUTOSAVE_SECONDS": "20"})
        p.wait_for("the picture", p.session_named("pic (imported)"))
        p.command("run draw.pixel x=2 y=3 colour=9")
        end = time.time() + 60
        while time.time() < end and not (os.path.isdir(self.autosaves) and self.autosave_files()):
            self.assertIsNone(p.process.poll(), p.output())
            time.sleep(0.2)
        self.assertTrue(os.path.isdir(self.autosaves) and self.autosave_files(), "no autosave while idle")
        self.assertRegex(self.autosave_files()[0], r"^[0-9a-f]{16}-\d+-pic\.qrx$")

    def test_recovered_work_outlives_a_kill(self):
        png = os.path.join(self.home, "pic.png")
        make_png(png)
        p = self.run_editor(png)
        p.wait_for("the picture", p.session_named("pic (imported)"))
        p.command("run draw.pixel x=2 y=3 colour=9")
        changed = p.picture()
        p.command("clock-ahead 61")
        self.autosave_of(p)
        self.kill(p)

        # Recovered, and killed before the recovered canvas's own autosave.
        q = self.run_editor()
        q.wait_for("the offer", lambda s: s["recover"] == 1)
        q.click_recover_button(0)
        q.wait_for("the recovered picture", q.session_named("pic (recovered)"))
        self.assertEqual(len(self.autosave_files()), 1)
        self.kill(q)

        r = self.run_editor()
        r.wait_for("the offer again", lambda s: s["recover"] == 1)
        r.click_recover_button(0)
        r.wait_for("the picture recovered again", lambda s: any(
            v.get("name", "").endswith("(recovered)") for v in s["sessions"].values()))
        self.assertEqual(r.picture(), changed)

    def test_runs_in_pid_namespaces_keep_their_own_autosaves(self):
        # Every run below is process 1 of a pid namespace of its own.
        wrap = ["unshare", "--pid", "--fork", "--kill-child", "--mount-proc"]
        if subprocess.run([*wrap, "true"], capture_output=True).returncode != 0:
            self.skipTest("unshare --pid is refused here")
        png = os.path.join(self.home, "pic.png")
        make_png(png)
        p = self.run_editor(png, wrap=wrap)
        p.wait_for("the picture", p.session_named("pic (imported)"))
        p.command("run draw.pixel x=2 y=3 colour=9")
        p.command("clock-ahead 61")
        first = self.autosave_of(p)
        kept = read_bytes(os.path.join(self.autosaves, first))
        self.kill(p)

        # The next run, with the same process id, offers the first run's work
        # and autosaves its own beside it.
        q = self.run_editor(png, wrap=wrap)
        q.wait_for("the offer", lambda s: s["recover"] == 1)
        q.wait_for("its picture", q.session_named("pic (imported)"))
        q.command("run draw.pixel x=4 y=1 colour=3")
        q.command("clock-ahead 61")
        second = self.autosave_of(q)
        self.assertNotEqual(second, first)
        self.assertEqual(read_bytes(os.path.join(self.autosaves, first)), kept)
        self.assertEqual(self.autosave_files(), sorted([first, second]))

    def test_start_clears_only_dead_temporaries_and_discards_only_dead_work(self):
        png = os.path.join(self.home, "pic.png")
        make_png(png)
        p = self.run_editor(png)
        p.wait_for("the picture", p.session_named("pic (imported)"))
        p.command("run draw.pixel x=2 y=3 colour=9")
        p.command("clock-ahead 61")
        dead = self.autosave_of(p)
        self.kill(p)

        # A running editor, with its own autosave.
        q = self.run_editor(png)
        q.wait_for("the offer", lambda s: s["recover"] == 1)
        q.wait_for("its picture", q.session_named("pic (imported)"))
        q.command("run draw.pixel x=4 y=1 colour=3")
        q.command("clock-ahead 61")
        live = self.autosave_of(q)
        # What a kill during a write leaves (the safe writer's temporary), of
        # the killed run and of a run of the older naming; and a write of the
        # running editor in progress.
        dead_temp = os.path.join(self.autosaves, dead + ".saving-4242-1.tmp")
        old_temp = os.path.join(self.autosaves, "999999-1-old.qrx.saving-999999-1.tmp")
        live_temp = os.path.join(self.autosaves, live + ".saving-4243-1.tmp")
        for path in (dead_temp, old_temp, live_temp):
            with open(path, "wb") as f:
                f.write(b"\0" * 300000)

        # Another install of the program, at another path.
        other = os.path.join(self.home, "other", "quorel")
        os.makedirs(os.path.dirname(other))
        try:
            os.link(EXE, other)
        except OSError:
            shutil.copy2(EXE, other)
        r = self.run_editor(exe=other, hook="hook-other")
        r.wait_for("the offer", lambda s: s["recover"] >= 1)
        time.sleep(0.5)
        self.assertFalse(os.path.exists(dead_temp))
        self.assertFalse(os.path.exists(old_temp))
        self.assertTrue(os.path.exists(live_temp))
        self.assertEqual(r.state()["recover"], 1)  # not the running editor's work
        r.click_recover_button(1)  # Discard
        r.wait_for("the window closed", lambda s: s["recover"] == 0)
        self.assertEqual(self.autosave_files(), [live])

    def test_a_full_disk_is_told_and_a_signal_says_the_work_was_not_kept(self):
        # The autosave folder is a tmpfs of 1 MB in a mount namespace of the
        # program's own; the picture's project is bigger.
        probe = subprocess.run(["unshare", "--mount", "sh", "-c",
                                "mount -t tmpfs -o size=1m tmpfs /mnt"], capture_output=True)
        if probe.returncode != 0:
            self.skipTest("no tmpfs can be mounted here")
        wrap = ["unshare", "--mount", "sh", "-c",
                'mkdir -p "$1" && mount -t tmpfs -o size=1m tmpfs "$1" && shift && exec "$@"',
                "sh", self.autosaves]
        png = os.path.join(self.home, "big.png")
        image = Image.new("P", (1100, 1000))
        image.putpalette([(i * 37) % 256 for i in range(768)])
        # 255 of the 256 numbers: a number is left over for see-through, so the
        # picture opens as a palette picture (all 256 distinct colours would
        # open as true colour, where draw.pixel takes no colour number).
        image.frombytes(bytes(b % 255 for b in os.urandom(1100 * 1000)))
        image.save(png)
        p = self.run_editor(png, wrap=wrap, env_extra={"QUOREL_TEST_AUTOSAVE_SECONDS": "3"})
        p.wait_for("the picture", p.session_named("big (imported)"))
        p.command("run draw.pixel x=2 y=3 colour=9")
        message = p.wait_for("the failure told", lambda s: s["message"].startswith("Could not autosave") and
                             s["message"])
        self.assertIn("big (imported)", message)
        self.assertIn("The disk may be full.", message)
        self.assertIn("Trying again in 3 seconds.", message)
        p.process.send_signal(signal.SIGTERM)
        self.assertEqual(p.process.wait(timeout=60), 1, p.output())
        self.assertIn("Quorel: The unsaved changes to big (imported) could not be kept. "
                      "Could not write the file. The disk may be full.", p.output())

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
