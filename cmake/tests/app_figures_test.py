#!/usr/bin/env python3
"""The App's budget: a header past it fails with the figure named, one within it passes."""
import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = None


def budget():
    sys.path.insert(0, os.path.dirname(SCRIPT))
    import app_figures
    return app_figures.BUDGET


class AppFiguresBudgetTest(unittest.TestCase):
    def run_budget(self, methods, fields):
        body = "".join(f"  void Method{i}();\n" for i in range(methods))
        body += "".join(f"  int field{i} = 0;\n" for i in range(fields))
        text = "class App {\n public:\n  App();\n  ~App();\n" + body + " private:\n  int hidden_[4];\n};\n"
        with tempfile.TemporaryDirectory() as root:
            path = os.path.join(root, "app.h")
            with open(path, "w", encoding="utf-8") as f:
                f.write(text)
            result = subprocess.run([sys.executable, SCRIPT, path, "--budget"], capture_output=True, text=True)
            return result.returncode, result.stdout, result.stderr

    def test_the_budget_itself_passes(self):
        most = budget()
        code, out, err = self.run_budget(most["public methods"], most["public data members"])
        self.assertEqual(code, 0, err)
        self.assertIn(f"App public methods:        {most['public methods']}", out)

    def test_one_more_method_or_member_fails_and_names_it(self):
        most = budget()
        for methods, fields, named in ((most["public methods"] + 1, 0, "public methods"),
                                       (0, most["public data members"] + 1, "public data members")):
            with self.subTest(named=named):
                code, _, err = self.run_budget(methods, fields)
                self.assertEqual(code, 1)
                self.assertIn(f"{named}: {most[named] + 1}, the budget is {most[named]}", err)


if __name__ == "__main__":
    SCRIPT = sys.argv.pop(1)
    unittest.main()
