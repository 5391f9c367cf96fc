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


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--exe", required=True)
    args, rest = parser.parse_known_args()
    BUILD, EXE = args.build, args.exe
    unittest.main(argv=[sys.argv[0], *rest])
