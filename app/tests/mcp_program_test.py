#!/usr/bin/env python3
"""The program with AI access on, on an X server of its own: raw HTTP requests
through curl, and the official MCP SDK client over HTTP and over "--mcp".

Usage: mcp_program_test.py --exe QUOREL --sdk SDK_FOLDER [unittest arguments]
"""
import argparse
import base64
import json
import os
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from program_test import PrivateDisplay  # noqa: E402

EXE = None
SDK = None
HERE = os.path.dirname(os.path.abspath(__file__))
CLIENT = os.path.join(HERE, "..", "..", "online", "mcp", "tests", "sdk_client.mjs")
TOKEN = "0123456789abcdef" * 3


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class McpProgramTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        home = cls.tmp.name
        runtime = os.path.join(home, "run")
        os.makedirs(runtime, mode=0o700)
        os.makedirs(os.path.join(home, "Quorel"))
        cls.port = free_port()
        with open(os.path.join(home, "Quorel", "settings.ini"), "w") as f:
            f.write("mcp_enabled=1\nmcp_access=2\nmcp_port=%d\nmcp_token=%s\n" % (cls.port, TOKEN))
        cls.display = PrivateDisplay()
        cls.env = dict(os.environ, XDG_DATA_HOME=home, XDG_STATE_HOME=os.path.join(home, "state"),
                       XDG_RUNTIME_DIR=runtime, QUOREL_MESSAGES="stderr", DISPLAY=cls.display.name)
        cls.log = open(os.path.join(home, "editor.log"), "w")
        cls.editor = subprocess.Popen([EXE], env=cls.env, stdout=cls.log, stderr=cls.log)
        cls.url = "http://127.0.0.1:%d/mcp" % cls.port
        deadline = time.time() + 60
        while time.time() < deadline:
            if cls.status(cls.ping())[0] == 200:
                break
            time.sleep(0.2)

    @classmethod
    def tearDownClass(cls):
        cls.editor.terminate()
        cls.editor.wait(timeout=90)
        cls.log.close()
        cls.display.close()
        cls.tmp.cleanup()

    @classmethod
    def curl(cls, *args, body=None):
        command = ["curl", "-s", "-m", "20", "-o", "-", "-w", "\n%{http_code}", *args]
        if body is not None:
            command += ["--data-binary", "@-"]
        result = subprocess.run(command + [cls.url], input=body, capture_output=True)
        return result.stdout

    @classmethod
    def ping(cls):
        return cls.curl("-H", "Authorization: Bearer " + TOKEN, "-H", "Content-Type: application/json",
                        body=b'{"jsonrpc":"2.0","id":1,"method":"ping"}')

    @staticmethod
    def status(output):
        body, _, code = output.rpartition(b"\n")
        return int(code or 0), body

    def test_raw_requests(self):
        auth = ["-H", "Authorization: Bearer " + TOKEN]
        json_body = ["-H", "Content-Type: application/json"]
        cases = [
            ("wrong Host", auth + ["-H", "Host: evil.example"], b"{}", 421, b""),
            ("Origin null", auth + ["-H", "Origin: null"], b"{}", 403, b""),
            ("no token", [], b"{}", 401, b"Quorel needs its AI access token"),
            ("wrong token", ["-H", "Authorization: Bearer " + "f" * 48], b"{}", 401, b"AI access token"),
            ("GET", auth + ["-X", "GET"], None, 405, b""),
            ("oversized Content-Length", auth + ["-H", "Content-Length: 16777217"], b"x", 413, b""),
            ("notification", auth + json_body, b'{"jsonrpc":"2.0","method":"notifications/initialized"}', 202, b""),
            ("malformed JSON", auth + json_body, b'{"jsonrpc":', 200, b'"code":-32700'),
            ("batch", auth + json_body,
             b'[{"jsonrpc":"2.0","id":1,"method":"ping"},{"jsonrpc":"2.0","id":2,"method":"ping"}]', 200,
             b'[{"jsonrpc":"2.0","id":1,"result":{}},{"jsonrpc":"2.0","id":2,"result":{}}]'),
            ("chunked", auth + json_body + ["-H", "Transfer-Encoding: chunked"],
             b'{"jsonrpc":"2.0","id":5,"method":"ping"}', 200, b'"id":5'),
        ]
        for name, args, body, code, expected in cases:
            with self.subTest(name):
                got, reply = self.status(self.curl(*args, body=body))
                self.assertEqual(got, code, reply)
                self.assertIn(expected, reply)
                # The editor answers straight after.
                self.assertEqual(self.status(self.ping())[0], 200)

    def post(self, body, limit=300):
        """One POST with the token: (status, body)."""
        command = ["curl", "-s", "-m", str(limit), "-o", "-", "-w", "\n%{http_code}",
                   "-H", "Authorization: Bearer " + TOKEN, "-H", "Content-Type: application/json",
                   "--data-binary", "@-", self.url]
        return self.status(subprocess.run(command, input=body, capture_output=True).stdout)

    def test_a_batch_shares_the_frames(self):
        # A batch of heavy calls is answered a message at a time, so a request
        # sent while it runs is answered before the batch is.
        call = {"jsonrpc": "2.0", "id": 1, "method": "tools/call",
                "params": {"name": "file_new", "arguments": {"width": 2048, "height": 2048, "colours": 16}}}
        code, reply = self.post(json.dumps(call).encode())
        self.assertEqual(code, 200, reply)
        self.assertIn(b'"isError":false', reply)
        batch = [{"jsonrpc": "2.0", "id": i, "method": "tools/call",
                  "params": {"name": "filter_apply", "arguments": {"name": "Invert"}}} for i in range(300)]
        order = []
        batch_thread = threading.Thread(
            target=lambda: order.append(("batch", self.post(json.dumps(batch).encode()))))
        batch_thread.start()
        time.sleep(0.3)  # the batch is in
        order.append(("ping", self.status(self.ping())))
        batch_thread.join()
        self.assertEqual([name for name, _ in order], ["ping", "batch"])
        self.assertEqual(order[0][1][0], 200)
        code, reply = order[1][1]
        self.assertEqual(code, 200)
        answers = json.loads(reply)
        self.assertEqual([a["id"] for a in answers], list(range(300)))
        self.assertTrue(all(not a["result"]["isError"] for a in answers), answers[0])

    def run_client(self, *args):
        result = subprocess.run(["node", CLIENT, SDK, *args], env=self.env, capture_output=True, text=True,
                                timeout=120)
        self.assertEqual(result.returncode, 0, result.stderr)
        return json.loads(result.stdout.strip().splitlines()[-1])

    def check_session(self, seen):
        self.assertEqual(seen["server"]["name"], "quorel")
        names = [tool["name"] for tool in seen["tools"]]
        self.assertEqual(names[0], "picture_view")
        for expected in ("info_picture", "draw_pixel", "layer_add", "history_list", "file_new", "frame_add",
                         "layer_object_delete", "layer_object_move", "layer_object_set"):
            self.assertIn(expected, names)
        for refused in ("file_open", "history_forget", "script_console"):  # level 2
            self.assertNotIn(refused, names)
        # Every input schema is one that python3-jsonschema accepts.
        schemas = json.dumps([tool["inputSchema"] for tool in seen["tools"]])
        check = subprocess.run(
            ["/usr/bin/python3", "-c",
             "import json,sys; from jsonschema import Draft7Validator, Draft202012Validator\n"
             "for s in json.load(sys.stdin):\n  Draft7Validator.check_schema(s); Draft202012Validator.check_schema(s)"],
            input=schemas, capture_output=True, text=True)
        self.assertEqual(check.returncode, 0, check.stderr)

        self.assertFalse(seen["newPicture"]["isError"], seen["newPicture"])
        self.assertFalse(seen["layerAdd"]["isError"], seen["layerAdd"])
        self.assertEqual(seen["stepsAfterLayerAdd"], 1)
        self.assertFalse(seen["drawPixel"]["isError"], seen["drawPixel"])
        self.assertEqual(seen["stepsAfterDrawPixel"], 1)

        self.assertEqual(seen["pictureView"]["caption"],
                         "The picture: 64 x 64 pixels, shown 4 times bigger (256 x 256).")
        self.assertEqual(seen["pngMime"], "image/png")
        png = os.path.join(self.tmp.name, "view.png")
        with open(png, "wb") as f:
            f.write(base64.b64decode(seen["png"], validate=True))
        check = subprocess.run(["pngcheck", "-v", png], capture_output=True, text=True)
        self.assertEqual(check.returncode, 0, check.stdout)
        self.assertIn("256 x 256 image, 32-bit RGB+alpha", check.stdout)

    def test_sdk_client_over_http(self):
        self.check_session(self.run_client("http", self.url, TOKEN))

    def test_sdk_client_over_stdio(self):
        self.check_session(self.run_client("stdio", EXE))

    def test_sdk_client_runs_copper_colour(self):
        seen = self.run_client("http", self.url, TOKEN, "copper")
        tools = {tool["name"]: tool for tool in seen["tools"]}
        for name in ("copper_info", "copper_colour", "copper_gradient", "copper_wave", "copper_clear", "copper_show",
                     "brush_set", "reference_set", "reference_remove"):
            self.assertIn(name, tools)
        self.assertNotIn("reference_add", tools)  # it reads a file: not at level 2
        self.assertEqual(sorted(tools["copper_colour"]["inputSchema"]["required"]), ["colour", "index", "line"])
        self.assertFalse(seen["newPicture"]["isError"], seen["newPicture"])
        self.assertFalse(seen["copperColour"]["isError"], seen["copperColour"])
        self.assertEqual(seen["stepsAfterCopperColour"], 1)
        # A new picture's copper is off until copper.show turns it on.
        self.assertEqual(seen["copperInfo"]["text"], "1 changes (the copper is off):\nline 10: colour 3 = #2040A0")
        self.assertFalse(seen["undo"]["isError"], seen["undo"])
        self.assertEqual(seen["copperInfoAfterUndo"]["text"], "The copper has no changes (and is off).")


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--exe", required=True)
    parser.add_argument("--sdk", required=True)
    options, rest = parser.parse_known_args()
    EXE = os.path.abspath(options.exe)
    SDK = os.path.abspath(options.sdk)
    if not os.path.isdir(os.path.join(SDK, "node_modules", "@modelcontextprotocol", "sdk")):
        print("The MCP SDK is not installed in %s: run scripts/setup." % SDK, file=sys.stderr)
        sys.exit(1)
    unittest.main(argv=[sys.argv[0]] + rest)
