"""The whole update walk in the program itself, installed into a scratch
prefix with `cmake --install`: the check at start finds a newer version in
QUOREL_UPDATE_FROM's folder, the update window opens, "Download and restart"
(pressed from the keyboard) downloads it, checks it, swaps it in and starts
it as the program closes; the new version runs. A manifest with a changed
byte opens no window and leaves the program unchanged.

The manifests are signed with the tests' key pair (TEST_ONLY_update_key.*),
so the walk runs only in a build configured with its public half as
QRL_UPDATE_PUBLIC_KEY; other builds skip it.

update_walk_program_test.py --build BUILD_DIR --exe QUOREL --sign QRL_UPDATE_SIGN [unittest args]
"""
import argparse
import filecmp
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
BUILD = EXE = SIGN = None
NEW_VERSION = "#!/bin/sh\necho 'Quorel 0.2.0' > \"$(dirname \"$0\")/started.txt\"\n" + "# padding\n" * 120


def cache_value(name):
    with open(os.path.join(BUILD, "CMakeCache.txt")) as f:
        for line in f:
            if line.startswith(name + ":"):
                return line.split("=", 1)[1].strip()
    return ""


class UpdateWalkProgramTest(unittest.TestCase):
    def setUp(self):
        with open(os.path.join(HERE, "TEST_ONLY_update_key.pub")) as f:
            if cache_value("QRL_UPDATE_PUBLIC_KEY") != f.read().strip():
                self.skipTest("the build's QRL_UPDATE_PUBLIC_KEY is not the tests' key")
        self.root = tempfile.mkdtemp(prefix="qrl_update_walk_")
        self.addCleanup(shutil.rmtree, self.root, True)
        env = dict(os.environ, DESTDIR=self.root)
        result = subprocess.run(["cmake", "--install", BUILD, "--prefix", "/opt/quorel"], env=env,
                                capture_output=True, text=True, timeout=120)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.bin = os.path.join(self.root, "opt", "quorel", "bin")
        self.exe = os.path.join(self.bin, "quorel")
        self.served = os.path.join(self.root, "served")
        os.makedirs(self.served)
        self.home = os.path.join(self.root, "home")
        os.makedirs(os.path.join(self.home, "Quorel"))
        with open(os.path.join(self.home, "Quorel", "settings.ini"), "w") as f:
            f.write("splash=0\n")

    def publish(self, change_a_byte=False):
        update = os.path.join(self.served, "quorel-0.2.0-linux")
        with open(update, "w") as f:
            f.write(NEW_VERSION)
        text = subprocess.run([SIGN, os.path.join(HERE, "TEST_ONLY_update_key.secret"), "0.2.0", update,
                               "Faster saving."], capture_output=True, text=True, check=True).stdout
        if change_a_byte:
            text = text.replace("Faster", "Fastor")
        with open(os.path.join(self.served, "latest.txt"), "w") as f:
            f.write(text)

    def start(self):
        env = dict(os.environ, XDG_DATA_HOME=self.home, XDG_STATE_HOME=os.path.join(self.home, "state"),
                   QUOREL_MESSAGES="stderr", QUOREL_UPDATE_FROM=self.served)
        for key in ("QUOREL_TEST_FRAMES", "QUOREL_TEST_SCREENSHOT", "QUOREL_TEST_READY"):
            env.pop(key, None)
        proc = subprocess.Popen([self.exe], env=env, stderr=subprocess.PIPE, text=True)
        self.addCleanup(lambda: proc.poll() is None and (proc.kill(), proc.wait()))
        return proc

    def settings(self):
        with open(os.path.join(self.home, "Quorel", "settings.ini")) as f:
            return f.read()

    def test_a_good_update_is_installed_and_started(self):
        self.publish()
        proc = self.start()
        started = os.path.join(self.bin, "started.txt")
        deadline = time.time() + 90
        # The window takes the focus when it opens: Down reaches its first
        # button and Space presses it (again until the program closes).
        while time.time() < deadline and not os.path.exists(started):
            time.sleep(1.0)
            if proc.poll() is None:
                subprocess.run(["xdotool", "key", "Down", "space"], capture_output=True)
        self.assertTrue(os.path.exists(started), "the new version never started")
        self.assertEqual(proc.wait(timeout=90), 0)
        with open(started) as f:
            self.assertEqual(f.read(), "Quorel 0.2.0\n")
        self.assertTrue(filecmp.cmp(os.path.join(self.bin, "quorel.old"), EXE, shallow=False))
        self.assertIn("update_installed=0.2.0", self.settings())
        self.assertIn("update_notes=Faster saving.", self.settings())

    def test_a_changed_manifest_is_not_trusted(self):
        self.publish(change_a_byte=True)
        proc = self.start()
        for _ in range(6):
            time.sleep(1.0)
            subprocess.run(["xdotool", "key", "Down", "space"], capture_output=True)
        self.assertIsNone(proc.poll())
        proc.terminate()
        proc.wait(timeout=90)
        self.assertTrue(filecmp.cmp(self.exe, EXE, shallow=False))
        self.assertEqual(sorted(os.listdir(self.bin)), ["quorel"])
        self.assertNotIn("update_installed", self.settings())


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--exe", required=True)
    parser.add_argument("--sign", required=True)
    args, rest = parser.parse_known_args()
    BUILD, EXE, SIGN = args.build, args.exe, args.sign
    unittest.main(argv=[sys.argv[0], *rest])
