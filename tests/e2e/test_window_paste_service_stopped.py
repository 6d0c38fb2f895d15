"""A megabyte pasted into the real desktop window (Xvfb, openbox) while its
service is stopped with SIGSTOP: typing goes straight to the session's
holder, so the window goes on painting while the paste is under way, and
every byte reaches the program before the service runs again. The text
comes from a CLIPBOARD owner of the test's own, which hands it over in
pieces (INCR), as any large selection is."""

import os
import signal
import threading
import time

import pytest

from service_harness import wait_until
from test_window_keyboard_layouts import pytestmark  # noqa: F401
from window_harness import desktop_window, focus_terminal, received, window_id, x

PASTED = (b"0123456789abcdefghijklmnopqrstuvwxyz" * 30000)[:1000000]
# Below the server's largest request; the piece a requestor deletes is
# followed by the next.
PIECE = 64 * 1024


class ClipboardOwner:
    """Owns the display's CLIPBOARD with `data` as its UTF8_STRING and
    answers requests for it until closed, in INCR pieces when it is large."""

    def __init__(self, env, data):
        from Xlib import X, display
        self.X = X
        self.d = display.Display(env["DISPLAY"])
        self.data = data
        atom = self.d.intern_atom
        self.clipboard, self.utf8 = atom("CLIPBOARD"), atom("UTF8_STRING")
        self.targets, self.incr, self.atom = atom("TARGETS"), atom("INCR"), atom("ATOM")
        self.w = self.d.screen().root.create_window(0, 0, 1, 1, 0, X.CopyFromParent)
        self.w.set_selection_owner(self.clipboard, X.CurrentTime)
        self.d.flush()
        assert self.d.get_selection_owner(self.clipboard) == self.w
        self.transfers = {}  # (requestor id, property) -> next offset
        self.served = 0
        self.done = threading.Event()
        self.thread = threading.Thread(target=self.serve, daemon=True)
        self.thread.start()

    def notify(self, e, prop):
        from Xlib.protocol import event
        e.requestor.send_event(event.SelectionNotify(
            time=e.time, requestor=e.requestor, selection=e.selection, target=e.target,
            property=prop))

    def request(self, e):
        X = self.X
        prop = e.property if e.property != X.NONE else e.target
        if e.target == self.targets:
            e.requestor.change_property(prop, self.atom, 32, [self.targets, self.utf8])
        elif e.target == self.utf8 and len(self.data) <= PIECE:
            e.requestor.change_property(prop, self.utf8, 8, self.data)
            self.served += 1
        elif e.target == self.utf8:
            e.requestor.change_attributes(event_mask=X.PropertyChangeMask)
            e.requestor.change_property(prop, self.incr, 32, [len(self.data)])
            self.transfers[(e.requestor.id, prop)] = (e.requestor, 0)
        else:
            prop = X.NONE
        self.notify(e, prop)

    def next_piece(self, e):
        key = (e.window.id, e.atom)
        if e.state != self.X.PropertyDelete or key not in self.transfers:
            return
        requestor, at = self.transfers[key]
        piece = self.data[at:at + PIECE]
        requestor.change_property(e.atom, self.utf8, 8, piece)
        if piece:
            self.transfers[key] = (requestor, at + len(piece))
        else:
            del self.transfers[key]
            self.served += 1

    def serve(self):
        X = self.X
        while not self.done.is_set():
            while self.d.pending_events():
                e = self.d.next_event()
                if e.type == X.SelectionRequest:
                    self.request(e)
                elif e.type == X.PropertyNotify:
                    self.next_piece(e)
                self.d.flush()
            time.sleep(0.002)

    def close(self):
        self.done.set()
        self.thread.join(timeout=5)
        self.d.close()


def menu_shows(state):
    """Opens the menu bar's first menu by F10 and returns how long the window
    took to paint it, read off the screen; closes it again."""
    from Xlib import X, display
    d = display.Display(state["env"]["DISPLAY"])
    try:
        root = d.screen().root
        win = d.create_resource_object("window", int(window_id(state)))
        at = win.translate_coords(root, 0, 0)
        # Below the bar's first title, where its menu opens.
        area = (-at.x + 10, -at.y + 40, 200, 120)

        def picture():
            return root.get_image(*area, X.ZPixmap, 0xffffffff).data

        before = picture()
        start = time.monotonic()
        x(state, "xdotool", "key", "F10")
        shown = wait_until(lambda: picture() != before, timeout=30, step=0.005)
        took = time.monotonic() - start
        x(state, "xdotool", "key", "Escape")
        assert wait_until(lambda: picture() == before, timeout=30, step=0.02)
        return took if shown else None
    finally:
        d.close()


@pytest.fixture
def window(tmp_path):
    with desktop_window(tmp_path, window_manager=["openbox", "--sm-disable"]) as state:
        window_id(state)
        focus_terminal(state)
        yield state


def test_a_megabyte_pasted_with_the_service_stopped_arrives_and_the_window_paints(window):
    quiet = menu_shows(window)
    assert quiet is not None
    owner = ClipboardOwner(window["env"], PASTED)
    service = window["service"].proc
    start = len(received(window))
    os.kill(service.pid, signal.SIGSTOP)
    try:
        x(window, "xdotool", "key", "ctrl+shift+v")
        # While the megabyte is read from the clipboard and sent, the window
        # still answers a key with a painted menu.
        during = menu_shows(window)
        assert wait_until(lambda: owner.served >= 1, timeout=60), "the clipboard was never read"
        assert wait_until(lambda: len(received(window)) - start >= len(PASTED), timeout=60), (
            len(received(window)) - start)
        after = menu_shows(window)
        got = received(window)[start:]
        assert got == PASTED, (len(got), got[:80])
        assert service.poll() is None
        print("menu painted in %.0f ms quiet, %.0f ms during the paste, %.0f ms after it, "
              "the service stopped throughout" % (quiet * 1000, (during or 0) * 1000,
                                                  (after or 0) * 1000))
        # Painting did not wait for the service: the menu showed each time,
        # long before any wait on the stopped service (10 s) could end.
        assert during is not None and during < 5, during
        assert after is not None and after < 5, after
    finally:
        os.kill(service.pid, signal.SIGCONT)
        owner.close()
