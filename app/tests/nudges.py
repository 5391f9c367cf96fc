"""Nudges for the window tests' Program helpers. The program draws frames only
when something happens, and then only its settle frames; a test that waits for
the state it writes moves the pointer a pixel there and back to make it draw."""
import time

from fake_input import xdotool

# The least time between the nudges of a polling loop (seconds).
NUDGE_EVERY = 0.5


class Nudging:
    last_nudge = 0.0

    def nudge(self):
        """An event, so that the program draws frames now rather than on its idle clock."""
        for step in ("1", "-1"):
            xdotool("mousemove_relative", "--", step, "0", check=False)
        self.last_nudge = time.time()

    def nudge_now_and_then(self):
        """A nudge unless one was sent in the last NUDGE_EVERY seconds: for
        loops that poll what the program writes. The program draws its settle
        frames after each event and then stops; a nudge while they still come
        only costs frames."""
        if time.time() - self.last_nudge >= NUDGE_EVERY:
            self.nudge()
