#!/usr/bin/env python3
"""Runs a command on an X server of its own: a fresh Xvfb, its number chosen
by the server itself (-displayfd, so two tests started at once never reach for
the same number, as two `xvfb-run -a` can), ended by its process id when the
command ends. The command's exit status is passed on.

    own_display.py [--screen WxHxD] -- COMMAND [ARG...]

The screen is 1024 x 768 unless --screen says otherwise: the program's window
fills it rather than taking its 1400 x 900, and every frame the software
OpenGL draws costs the fewer pixels.

The command sees DISPLAY set to the new server and QRL_OWN_DISPLAY=1, so tests
that would otherwise start a display of their own use this one. It also sees
QUOREL_TEST_ACTIVE_MS: the program draws only its settle frames after input
rather than a second of frames, which on the software OpenGL of a test machine
is most of a window test's processor time; the tests send an event whenever
they wait for the program to draw. A test that measures the frames after input
removes it. And it sees LP_NUM_THREADS=0: Mesa's software OpenGL draws on
the program's own thread, without the threads that share each frame's pixels
and spin waiting for one another, which cost about as much processor time
again as the drawing itself.

CTest runs the window tests through this, each on its own screen, so they can
run side by side without sharing a pointer or a keyboard. At the end it prints
the processor time the command and the server took."""

import os
import resource
import select
import signal
import subprocess
import sys
import time

# The screen unless --screen says otherwise.
SCREEN = "1024x768x24"
# How long the program under test keeps drawing after an event, in milliseconds.
ACTIVE_MS = "0"


def start_server(screen):
    read, write = os.pipe()
    server = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write), "-screen", "0", screen, "-nolisten", "tcp", "-noreset"],
        pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write)
    number = b""
    end = time.time() + 60
    while not number.endswith(b"\n") and time.time() < end:
        ready, _, _ = select.select([read], [], [], max(0.0, end - time.time()))
        if not ready:
            break
        chunk = os.read(read, 16)
        if not chunk:
            break
        number += chunk
    os.close(read)
    if not number.strip().isdigit():
        server.kill()
        server.wait()
        return None, None
    return server, ":" + number.decode().strip()


def main():
    args = sys.argv[1:]
    screen = SCREEN
    if len(args) >= 2 and args[0] == "--screen":
        screen, args = args[1], args[2:]
    if args and args[0] == "--":
        args = args[1:]
    if not args:
        print(__doc__, file=sys.stderr)
        return 2
    server, name = start_server(screen)
    if server is None:
        print("own_display.py: Xvfb did not start", file=sys.stderr)
        return 1
    env = dict(os.environ, DISPLAY=name, QRL_OWN_DISPLAY="1", QRL_CANVAS_TEST_DISPLAY="own")
    env.setdefault("QUOREL_TEST_ACTIVE_MS", ACTIVE_MS)
    env.setdefault("LP_NUM_THREADS", "0")
    env.pop("XAUTHORITY", None)
    child = subprocess.Popen(args, env=env)

    def forward(signum, _frame):
        if child.poll() is None:
            child.send_signal(signum)
    signal.signal(signal.SIGTERM, forward)
    signal.signal(signal.SIGINT, forward)
    try:
        status = child.wait()
    finally:
        if server.poll() is None:
            server.terminate()
            try:
                server.wait(timeout=90)
            except subprocess.TimeoutExpired:
                server.kill()
                server.wait()
    # What the test cost, the server and everything the command started
    # included, for those who keep the test stage short.
    used = resource.getrusage(resource.RUSAGE_CHILDREN)
    print("own_display.py: %.1f s of processor time" % (used.ru_utime + used.ru_stime), file=sys.stderr)
    return status if status >= 0 else 128 - status


if __name__ == "__main__":
    sys.exit(main())
