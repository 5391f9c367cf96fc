#!/usr/bin/python3
"""The script console in the real program under Xvfb, as a new user meets it.

Run by CTest (see app/CMakeLists.txt) as
    script_console_window_test.py --exe build/app/quorel --out build/script_console_window_test
Edit > Script console... opens the console; a script with a misspelt command
is typed into its editor (xdotool) and the checker names the command it
meant; the line is mended, a breakpoint set with F9, the script debugged
with F5 and stepped with F10 (the test hook shows the paused line, the call
stack and the locals), continued to the end as one undo step, saved with
Ctrl+S into the scripts folder (the Save dialog answered from a file) and run
again from Edit > Scripts.
"""
import os
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import canvas_window_test as cw  # noqa: E402


def console_state(program):
    lines = cw.hook_lines(program) or []
    state = {"problems": [], "stack": [], "locals": {}, "output": [], "history": [], "console": {},
             "windows": {}, "tabs": {}, "options": None}
    for line in lines:
        words = line.split(" ")
        if words[0] == "console":
            state["console"] = {"open": words[1] == "1", "paused": int(words[3]), "changed": words[5] == "1",
                                "path": line.split(" path ", 1)[1] if " path " in line else ""}
        elif words[0] == "problem":
            state["problems"].append(line.split(" ", 2)[2])
        elif words[0] == "stack":
            state["stack"].append(int(words[1]))
        elif words[0] == "local":
            state["locals"][words[1]] = " ".join(words[2:])
        elif words[0] == "consolewindow":
            state["windows"][words[1]] = (words[2], words[3] == "1")
        elif words[0] == "consoletab":
            state["tabs"][words[1]] = tuple(float(v) for v in words[2:6])
        elif words[0] == "consoleoptions":
            state["options"] = {"box": tuple(float(v) for v in words[1:5]), "wrap": words[6] == "1"}
        elif words[0] == "output":
            state["output"].append(line.split(" ", 2)[2] if len(words) > 2 else "")
        elif line.startswith("history"):
            # One line a canvas; the test picture's is the one with steps.
            steps = [x for x in line[len("history"):].split("|") if x]
            if steps or not state["history"]:
                state["history"] = steps
    return state


class ScriptConsoleWindowTest(unittest.TestCase):
    def setUp(self):
        self.tmp = cw.tempfile.TemporaryDirectory()
        self.saved = os.path.join(self.tmp.name, "Quorel", "scripts", "mended.luau")
        answers = os.path.join(self.tmp.name, "answers.txt")
        with open(answers, "w") as f:
            f.write(self.saved + "\n")
        os.environ["QUOREL_TEST_DIALOG_ANSWERS"] = answers
        try:
            self.program = cw.Program(self.tmp.name)
        finally:
            os.environ.pop("QUOREL_TEST_DIALOG_ANSWERS", None)

    def tearDown(self):
        self.program.stop()
        self.tmp.cleanup()

    def until(self, what, test, timeout=90):
        def check(_):
            state = console_state(self.program)
            return state if test(state) else None
        return self.program.wait_for(what, check, timeout)

    def keys(self, *keys):
        self.program.hold_keys(*keys)

    def type(self, text):
        for i, line in enumerate(text.split("\n")):
            if i:
                self.keys("Return")
            if line:
                cw.xdotool("type", "--window", self.program.window, "--delay", "60", line)
                self.program.nudge()
                time.sleep(0.3)

    def test_write_check_debug_save_and_run_again(self):
        p = self.program
        p.find_window()
        p.wait_for("the test picture's window", cw.picture_view)
        p.command("menu Edit/Script console...")
        self.until("the console", lambda s: s["console"].get("open"))
        time.sleep(1)
        p.screenshot("opened.png")
        # The editor: the console opens at the main window's top left.
        p.move_to(400, 300)
        cw.xdotool("click", "--window", p.window, "1")
        self.keys("ctrl+a", "Delete")
        self.type("local n = 1\nqrl.layer.ad()\nprint(n)\n")
        time.sleep(1)
        p.screenshot("typed.png")
        want = ["qrl.layer.ad isn't a command. Did you mean qrl.layer.add?"]
        self.until("the checker's problem", lambda s: s["problems"] == want)
        p.screenshot("problem.png")
        # Mended as suggested: the second line typed again.
        self.keys("ctrl+a", "Delete")
        self.type("local n = 1\nqrl.layer.add()\nprint(n)\n")
        self.until("no problems", lambda s: not s["problems"] and s["console"]["changed"], timeout=90)
        self.keys("ctrl+Home", "F9", "F5")
        state = self.until("the pause at the breakpoint", lambda s: s["console"]["paused"] == 1)
        self.keys("F10")
        self.until("the step", lambda s: s["console"]["paused"] == 2)
        self.keys("F10")
        state = self.until("the next step", lambda s: s["console"]["paused"] == 3)
        self.assertEqual(state["locals"].get("n"), "1", state)
        self.assertTrue(state["stack"] and state["stack"][0] == 3, state["stack"])
        p.screenshot("paused.png")
        self.keys("F5")
        state = self.until("the end of the run", lambda s: s["console"]["paused"] == 0 and
                           any(o.startswith("console: done (1 command") for o in s["output"]))
        self.assertIn("1", state["output"])
        self.assertEqual(state["history"][-1:], ["Script: console"], state)
        # Saved into the scripts folder and run from the Edit menu.
        self.keys("ctrl+s")
        self.until("the save", lambda s: s["console"]["path"] == self.saved and not s["console"]["changed"])
        with open(self.saved, encoding="utf-8") as f:
            self.assertEqual(f.read(), "local n = 1\nqrl.layer.add()\nprint(n)\n")
        p.command("menu Edit/mended")
        self.until("the run from the menu",
                   lambda s: any(o.startswith("mended: done (1 command") for o in s["output"]) and
                   s["history"][-2:] == ["Script: console", "Script: mended"])
        p.screenshot("ran.png")
        self.move_a_tab_and_wrap()

    def move_a_tab_and_wrap(self):
        """Problems moves above beside the editor, word wrap is switched on,
        and the console keeps where Problems went when the program starts
        again."""
        p = self.program
        state = self.until("the console's tabs", lambda s: "###scriptproblems" in s["tabs"] and s["options"])
        self.assertEqual(state["windows"]["###scripteditor"], ("Upper", True))
        self.assertEqual(state["windows"]["###scriptproblems"], ("Lower", True))
        # Problems above (as its tab's menu does), then Options > Word wrap.
        p.command("console-dock ###scriptproblems Upper")
        self.until("Problems above", lambda s: s["windows"]["###scriptproblems"] == ("Upper", True) and
                   "###scriptproblems" in s["tabs"] and s["tabs"]["###scriptproblems"][1] < 300)
        p.command("console-wrap 1")
        self.until("word wrap on", lambda s: s["options"] and s["options"]["wrap"])
        p.screenshot("moved_and_wrapped.png")
        # The layout is kept: a new start finds Problems above.
        p.stop()
        with open(os.path.join(self.tmp.name, "Quorel", "layout.ini"), encoding="utf-8") as f:
            layout = f.read()
        self.assertIn("[Dock][Script]", layout)
        self.again = cw.tempfile.TemporaryDirectory()
        self.addCleanup(self.again.cleanup)
        self.program = cw.Program(self.again.name, layout=layout)
        self.program.find_window()
        self.program.command("menu Edit/Script console...")
        self.until("the console again", lambda s: s["console"].get("open") and
                   s["windows"].get("###scriptproblems") == ("Upper", True))


def main():
    cw.run_tests()


if __name__ == "__main__":
    main()
