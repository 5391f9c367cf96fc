"""The installer mode of the program itself ("quorel --install-update FILE"),
installed into a scratch prefix with `cmake --install`: it swaps in only the
program's own ".new" file, keeps the old program beside it, and refuses
anything else with 87, leaving the installed program unchanged and starting.

install_update_program_test.py --build BUILD_DIR --exe QUOREL [unittest args]
"""
import argparse
import filecmp
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

BUILD = None
EXE = None
NEW_VERSION = "#!/bin/sh\necho 'Quorel 0.2.0'\n"


class InstallUpdateProgramTest(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="qrl_install_update_")
        env = dict(os.environ, DESTDIR=self.root)
        result = subprocess.run(["cmake", "--install", BUILD, "--prefix", "/opt/quorel"], env=env,
                                capture_output=True, text=True, timeout=120)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.bin = os.path.join(self.root, "opt", "quorel", "bin")
        self.exe = os.path.join(self.bin, "quorel")
        self.assertTrue(filecmp.cmp(self.exe, EXE, shallow=False))

    def tearDown(self):
        shutil.rmtree(self.root, ignore_errors=True)

    def write_new(self, name="quorel.new"):
        path = os.path.join(self.bin, name)
        with open(path, "w") as f:
            f.write(NEW_VERSION)
        return path

    def install(self, path):
        return subprocess.run([self.exe, "--install-update", path], capture_output=True, text=True,
                              timeout=60).returncode

    def assert_still_the_old_program(self):
        self.assertTrue(filecmp.cmp(self.exe, EXE, shallow=False))
        # It still starts: the standard-input bridge with nothing to carry
        # ends at once.
        result = subprocess.run([self.exe, "--mcp"], input="", capture_output=True, text=True, timeout=60)
        self.assertEqual((result.returncode, result.stdout), (0, ""))

    def test_the_new_file_takes_the_programs_place(self):
        # An .old name held by what cannot be deleted is passed over.
        os.makedirs(os.path.join(self.bin, "quorel.old", "kept"))
        new = self.write_new()
        self.assertEqual(self.install(os.path.join(self.bin, "..", "bin", "quorel.new")), 0)
        self.assertFalse(os.path.exists(new))
        self.assertTrue(filecmp.cmp(os.path.join(self.bin, "quorel.old2"), EXE, shallow=False))
        result = subprocess.run([self.exe], capture_output=True, text=True, timeout=60)
        self.assertEqual(result.stdout, "Quorel 0.2.0\n")

    def test_any_other_file_is_refused(self):
        other = self.write_new("other.new")
        for path in (other, self.exe, os.path.join(self.bin, "missing.new")):
            with self.subTest(path=path):
                self.assertEqual(self.install(path), 87)
                self.assert_still_the_old_program()
        self.assertEqual(sorted(os.listdir(self.bin)), ["other.new", "quorel"])

    def test_the_next_start_clears_the_note_and_the_old_copies(self):
        # (On the X server this test runs on.) The start after an update
        # removes the old copies beside the program and empties the note of
        # the installed version, whether or not it names this one.
        for name in ("quorel.old", "quorel.old7", "QUOREL.OLD12345"):
            with open(os.path.join(self.bin, name), "w") as f:
                f.write("old")
        home = os.path.join(self.root, "home")
        data = os.path.join(home, "Quorel")
        os.makedirs(data)
        for installed in (version(), "9.9"):
            with self.subTest(installed=installed):
                with open(os.path.join(data, "settings.ini"), "w") as f:
                    f.write("splash=0\nupdate_installed=%s\nupdate_notes=Faster saving.\n" % installed)
                env = dict(os.environ, XDG_DATA_HOME=home, XDG_STATE_HOME=os.path.join(home, "state"),
                           QUOREL_MESSAGES="stderr", QUOREL_TEST_FRAMES="5")
                env.pop("QUOREL_UPDATE_FROM", None)
                result = subprocess.run([self.exe], env=env, capture_output=True, text=True, timeout=120)
                self.assertEqual(result.returncode, 0, result.stderr)
                with open(os.path.join(data, "settings.ini")) as f:
                    settings = f.read()
                self.assertNotIn("update_installed", settings)
                self.assertNotIn("update_notes", settings)
                self.assertEqual(sorted(os.listdir(self.bin)), ["quorel"])


def version():
    """The program's version, as the build's CMake cache names it."""
    with open(os.path.join(BUILD, "CMakeCache.txt")) as f:
        for line in f:
            if line.startswith("CMAKE_PROJECT_VERSION:"):
                return line.split("=", 1)[1].strip()
    return ""


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--exe", required=True)
    args, rest = parser.parse_known_args()
    BUILD, EXE = args.build, args.exe
    unittest.main(argv=[sys.argv[0], *rest])
