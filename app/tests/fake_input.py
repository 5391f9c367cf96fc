"""Pointer input for the window tests, sent through the X server's XTEST
extension over one connection the test keeps open, as xdotool sends it.

Each xdotool run opens a connection and reads the keyboard's whole mapping
before it sends anything: about 30 ms of processor time a call, which the
window tests' nudges and drags repeated thousands of times a run. Pointer
moves and button presses go out here in microseconds; what this does not
know (keys, window searches, chains of commands) still runs xdotool.

    xdotool("mousemove", "--window", wid, "10", "20")   # here
    xdotool("key", "ctrl+a")                            # by xdotool
"""
import ctypes
import ctypes.util
import os
import socket
import subprocess
import time

# xdotool's pause between the press and the release of a click (its DEFAULT_DELAY).
CLICK_DELAY = 0.012

_ErrorHandler = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)


class _Connection:
    """An open display with the XTEST calls, or None when the libraries or
    the display are missing (then every call goes to xdotool)."""

    errors = 0

    def __init__(self, display):
        self.display_name = display
        x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
        xtst = ctypes.CDLL(ctypes.util.find_library("Xtst") or "libXtst.so.6")
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x11.XDefaultRootWindow.restype = ctypes.c_ulong
        x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x11.XDefaultScreen.argtypes = [ctypes.c_void_p]
        x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        x11.XTranslateCoordinates.argtypes = [
            ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
            ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_ulong)]
        x11.XSetErrorHandler.argtypes = [_ErrorHandler]
        x11.XSetErrorHandler.restype = ctypes.c_void_p
        xtst.XTestQueryExtension.argtypes = [ctypes.c_void_p] + [ctypes.POINTER(ctypes.c_int)] * 4
        xtst.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_ulong]
        xtst.XTestFakeRelativeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_ulong]
        xtst.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        self.x11, self.xtst = x11, xtst

        # Xlib's own handler ends the process on a bad window id; this one
        # counts the error, and the call that caused it fails as xdotool would.
        def on_error(_display, _event):
            _Connection.errors += 1
            return 0
        self.on_error = _ErrorHandler(on_error)
        x11.XSetErrorHandler(self.on_error)
        self.display = x11.XOpenDisplay(display.encode())
        if not self.display:
            raise OSError("no X display " + display)
        n = [ctypes.c_int() for _ in range(4)]
        if not xtst.XTestQueryExtension(self.display, *[ctypes.byref(v) for v in n]):
            raise OSError("the X server has no XTEST")
        self.root = x11.XDefaultRootWindow(self.display)
        self.screen = x11.XDefaultScreen(self.display)
        x11.XConnectionNumber.argtypes = [ctypes.c_void_p]
        self.socket = socket.socket(fileno=os.dup(x11.XConnectionNumber(self.display)))

    def alive(self):
        """Whether the server still holds the connection: a test that ends its
        X server may start another under the same name, and Xlib ends the
        process on a connection its server closed."""
        try:
            return self.socket.recv(1, socket.MSG_PEEK | socket.MSG_DONTWAIT) != b""
        except BlockingIOError:
            return True
        except OSError:
            return False

    def sync(self):
        """Waits until the server has taken what was sent; False if it refused any of it."""
        before = _Connection.errors
        self.x11.XSync(self.display, 0)
        return _Connection.errors == before

    def move_in_window(self, window, x, y):
        rx, ry, child = ctypes.c_int(), ctypes.c_int(), ctypes.c_ulong()
        before = _Connection.errors
        ok = self.x11.XTranslateCoordinates(self.display, window, self.root, x, y,
                                            ctypes.byref(rx), ctypes.byref(ry), ctypes.byref(child))
        self.x11.XSync(self.display, 0)
        if not ok or _Connection.errors != before:
            return False
        self.xtst.XTestFakeMotionEvent(self.display, self.screen, rx.value, ry.value, 0)
        return self.sync()

    def move_by(self, dx, dy):
        self.xtst.XTestFakeRelativeMotionEvent(self.display, dx, dy, 0)
        return self.sync()

    def button(self, button, down):
        self.xtst.XTestFakeButtonEvent(self.display, button, 1 if down else 0, 0)
        return self.sync()


_connection = None
_unavailable = set()


def _open():
    """The connection to this process's display, opened once; None without one."""
    global _connection
    display = os.environ.get("DISPLAY", "")
    if _connection is not None and _connection.display_name == display and _connection.alive():
        return _connection
    if _connection is not None:
        # A connection its server closed is left as it is: Xlib would end the
        # process on closing it.
        _connection.socket.close()
        _connection = None
    if not display or display in _unavailable:
        return None
    try:
        _connection = _Connection(display)
    except (OSError, AttributeError):
        _unavailable.add(display)
        return None
    return _connection


def _number(word):
    """A number as xdotool reads it (window ids in decimal or 0x hex); None if none."""
    try:
        return int(word, 0)
    except ValueError:
        return None


def _send(connection, args):
    """Sends a pointer command xdotool would take; None when it is not one of
    those (xdotool runs it), else whether the server took it."""
    args = list(args)
    if args[:2] == ["mousemove_relative", "--"]:
        del args[1]
    if len(args) == 3 and args[0] == "mousemove_relative":
        dx, dy = _number(args[1]), _number(args[2])
        return None if dx is None or dy is None else connection.move_by(dx, dy)
    if len(args) == 5 and args[:2] == ["mousemove", "--window"]:
        window, x, y = _number(args[2]), _number(args[3]), _number(args[4])
        if window is None or x is None or y is None:
            return None
        return connection.move_in_window(window, x, y)
    if len(args) == 2 and args[0] in ("mousedown", "mouseup", "click"):
        button = _number(args[1])
        if button is None or button < 1:
            return None
        if args[0] != "click":
            return connection.button(button, args[0] == "mousedown")
        if not connection.button(button, True):
            return False
        time.sleep(CLICK_DELAY)
        return connection.button(button, False)
    return None


def xdotool(*args, check=True):
    """Runs an xdotool command: pointer moves and buttons over the open
    connection, anything else by xdotool itself. With `check`, a command that
    failed raises subprocess.CalledProcessError as subprocess.run would."""
    connection = _open()
    sent = _send(connection, args) if connection is not None else None
    if sent is None:
        subprocess.run(["xdotool", *args], check=check, capture_output=True)
    elif not sent and check:
        raise subprocess.CalledProcessError(1, ["xdotool", *args])
