"""Runs the program's registered commands over its MCP socket, as an outside
assistant would: a tools/call request to the loopback listener, answered by the
program's frame.

A window test that only needs an action done (add a layer, undo, open a file)
asks for it here by the command's name instead of through the test folder:

    mcp = McpCommands.for_program(settings_folder)   # before the program starts
    ...start the program...
    mcp.wait_ready()
    mcp.run("layer.add", name="Ink")

The settings it writes switch AI access on at its highest level, on a free
port, with a token of the test's own.
"""
import json
import os
import socket
import time
import urllib.error
import urllib.request

TOKEN = "fedcba9876543210" * 3


def free_port():
    """A loopback port nothing listens on now."""
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class McpError(AssertionError):
    """A command the program refused, or a request it did not answer."""


class McpCommands:
    def __init__(self, port, token=TOKEN):
        self.port = port
        self.token = token
        self.url = "http://127.0.0.1:%d/mcp" % port
        self.next_id = 1

    @classmethod
    def for_program(cls, runtime_folder):
        """A client on a free port. `runtime_folder` becomes the program's
        XDG_RUNTIME_DIR (the bridge's socket goes there), so that programs run
        side by side do not meet."""
        os.makedirs(runtime_folder, mode=0o700, exist_ok=True)
        client = cls(free_port())
        client.runtime = runtime_folder
        return client

    def settings(self):
        """The settings.ini lines that switch the program's AI access on for this client."""
        return "mcp_enabled=1\nmcp_access=3\nmcp_port=%d\nmcp_token=%s\n" % (self.port, self.token)

    def environment(self):
        """What the program's environment needs for this client."""
        return {"XDG_RUNTIME_DIR": self.runtime}

    def request(self, method, params=None, timeout=90):
        """One JSON-RPC request; its result, or McpError with the error."""
        body = {"jsonrpc": "2.0", "id": self.next_id, "method": method}
        self.next_id += 1
        if params is not None:
            body["params"] = params
        request = urllib.request.Request(
            self.url, data=json.dumps(body).encode(), method="POST",
            headers={"Authorization": "Bearer " + self.token, "Content-Type": "application/json",
                     "Accept": "application/json, text/event-stream"})
        with urllib.request.urlopen(request, timeout=timeout) as reply:
            answer = json.loads(reply.read().decode())
        if "error" in answer:
            raise McpError("%s: %s" % (method, answer["error"].get("message")))
        return answer.get("result")

    def wait_ready(self, timeout=60, alive=None):
        """Waits until the program's listener answers; `alive` (optional) says
        whether the program still runs."""
        end = time.time() + timeout
        last = None
        while time.time() < end:
            if alive is not None and not alive():
                raise McpError("the program ended before its MCP listener answered")
            try:
                self.request("ping", timeout=5)
                return
            except (OSError, urllib.error.URLError, McpError) as error:
                last = error
            time.sleep(0.2)
        raise McpError("the program's MCP listener never answered on port %d: %r" % (self.port, last))

    def call(self, command, **arguments):
        """Runs a registered command ("layer.add") with its arguments (numbers,
        true or false, or text); (ok, the command's message)."""
        result = self.request("tools/call", {"name": command.replace(".", "_"), "arguments": arguments})
        text = "".join(part.get("text", "") for part in result.get("content", []))
        return not result.get("isError", False), text

    def run(self, command, **arguments):
        """Runs a command that must succeed; its message."""
        ok, text = self.call(command, **arguments)
        if not ok:
            raise McpError("%s refused: %s" % (command, text))
        return text
