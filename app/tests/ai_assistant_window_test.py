#!/usr/bin/python3
"""The AI assistant in the real program under Xvfb, driven with xdotool,
against the stand-in provider server (online/ai/tests/provider_server.py).

Run by CTest (see app/CMakeLists.txt) as
    ai_assistant_window_test.py --exe build/app/quorel --out build/ai_assistant_test
The program opens the 16 x 16 test picture with a key-less account on a local
model server (the stand-in, speaking Chat Completions and streaming). Window >
AI assistant opens the window; "draw a red square" typed into its input and
Enter ask; the server answers with a draw.rect tool call, then words that
stream in piece by piece. The picture changes, the history has one step
"AI: draw a red square", and one Undo takes the whole request back. Pictures
of the window are kept in the --out folder.
"""
import json
import os
import subprocess
import sys
import time
import unittest
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import canvas_window_test as cw  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
SERVER = os.path.join(HERE, "..", "..", "online", "ai", "tests", "provider_server.py")
ANSWER = ("I drew a red square near the top-left corner of the picture, eight pixels on each side, filled with "
          "colour 2. One Undo takes it back.")


def assistant_state(program):
    lines = cw.hook_lines(program)
    if lines is None:
        return None
    state = {"log": [], "history": []}
    for line in lines:
        words = line.split(" ")
        if words[0] == "aiassistant":
            state["shown"] = words[1] == "1"
            state["busy"] = words[2] == "1"
            state["streamed"] = int(words[3])
            state["input"] = tuple(float(v) for v in words[4:8])
        elif words[0] == "ailog":
            state["log"].append((int(words[1]), words[2] == "1", " ".join(words[3:])))
        elif line.startswith("history"):
            state["history"] = [x for x in line[len("history"):].split("|") if x]
    return state if "shown" in state else None


class AiAssistantWindowTest(unittest.TestCase):
    def setUp(self):
        self.tmp = cw.tempfile.TemporaryDirectory()
        self.server = subprocess.Popen([sys.executable, SERVER, "300"], stdout=subprocess.PIPE)
        self.port = int(self.server.stdout.readline())
        config = {"calls": [{"name": "draw_rect", "args": {"x": 2, "y": 2, "w": 8, "h": 8, "colour": 2,
                                                           "filled": True}}],
                  "text": ANSWER, "delay": 0.15}
        urllib.request.urlopen(urllib.request.Request(
            "http://127.0.0.1:%d/_config" % self.port, data=json.dumps(config).encode(), method="POST"), timeout=90)
        settings = ("splash=0\ntransparency=1\ngrid=0\nai_account=Test|local|m|http://127.0.0.1:%d/tool/v1|0|0|\n"
                    "ai_default=Test\nai_stream=1\n" % self.port)
        self.program = cw.Program(self.tmp.name, settings=settings)
        self.program.find_window()
        self.program.wait_for("the test picture's window", cw.picture_view)

    def tearDown(self):
        self.program.stop()
        self.server.terminate()
        self.server.wait(timeout=90)
        self.tmp.cleanup()

    def wait(self, what, test, timeout=90):
        return cw.wait_for_lines(self.program, what, assistant_state, test, timeout)

    def layer(self, name):
        """The colour numbers of the picture's layer, as the test hook dumps them."""
        path = os.path.join(self.tmp.name, name)
        self.program.command("dump " + path, finished=True)
        end = time.time() + 20
        while not os.path.exists(path) and time.time() < end:
            time.sleep(0.05)
        with open(path) as f:
            for line in f:
                if line.startswith("layer "):
                    return [int(v) for v in line.split()[1:]]
        raise AssertionError("no layer in the dump")

    def test_draw_a_red_square_streams_and_undoes_in_one_step(self):
        p = self.program
        before = self.layer("before.txt")
        p.command("menu Window/AI assistant")
        shown = self.wait("the assistant window", lambda s: s["shown"] and s["input"][2] > s["input"][0])
        self.assertEqual(shown["log"], [])
        x0, y0, x1, y1 = shown["input"]
        # The keyboard goes where the pointer is (no window manager).
        p.move_to((x0 + x1) / 2, (y0 + y1) / 2)
        cw.xdotool("click", "1")
        time.sleep(0.3)
        cw.xdotool("type", "--delay", "60", "draw a red square")
        cw.xdotool("key", "Return")
        p.nudge()

        # The words grow in the window while the answer streams in.
        lengths = []
        shots = 0
        end = time.time() + 60
        while time.time() < end:
            p.nudge_now_and_then()
            s = assistant_state(p)
            if s and s["streamed"] and (not lengths or lengths[-1] != s["streamed"]):
                lengths.append(s["streamed"])
                if shots < 2 and s["streamed"] > 20:
                    p.screenshot("streaming_%d.png" % shots)
                    shots += 1
            if s and not s["busy"] and any(e[0] == 1 and e[2] == ANSWER for e in s["log"]):
                break
            time.sleep(0.03)
        done = assistant_state(p)
        self.assertFalse(done["busy"], done)
        # Each round streams its own words ("I'll draw it.", then the answer):
        # the last round's text grew piece by piece to the whole answer.
        last = []
        for n in lengths:
            last = last + [n] if last and n > last[-1] else [n]
        self.assertGreaterEqual(len(last), 3, "the text did not grow piece by piece: %r" % lengths)
        self.assertEqual(last[-1], len(ANSWER))
        p.screenshot("answered.png")
        kinds = [e[0] for e in done["log"]]
        self.assertEqual(done["log"][0], (0, True, "draw a red square"))
        self.assertIn((2, True, "draw.rect colour=2 filled=true h=8 w=8 x=2 y=2"), done["log"])
        self.assertNotIn(3, kinds, done["log"])  # no problem entry
        self.assertEqual(done["history"][-1], "AI: draw a red square")

        after = self.layer("after.txt")
        square = [y * 16 + x for y in range(2, 10) for x in range(2, 10)]
        self.assertEqual([after[i] for i in square], [2] * 64)
        self.assertEqual([a for i, a in enumerate(after) if i not in square],
                         [b for i, b in enumerate(before) if i not in square])

        # One Undo takes the whole request back.
        p.command("run edit.undo", finished=True)
        self.assertEqual(self.layer("undone.txt"), before)


if __name__ == "__main__":
    cw.main()
