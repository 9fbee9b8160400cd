"""Drives the real till as staff do: a window under a virtual X display, its elements found by
their accessible names over the accessibility bus, presses as mouse clicks at their place on
screen and keys as key strokes. Beside it the fake business on loopback (controlled through its
/_control routes) and a kitchen printer listening on loopback that keeps every byte it is sent.

Runs inside `scripts/acceptance` (X display, session bus, accessibility bus already up).
"""
import json
import os
import re
import socket
import subprocess
import threading
import time
import urllib.request

import pyatspi
from gi.repository import Atspi


class StepFailed(AssertionError):
    pass


def _theme_constant(pattern):
    """A constant of the till's theme, read from its source: the driver paces its presses by
    the till's own figures."""
    theme = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "apps", "pos", "src", "ui",
                         "theme.hpp")
    with open(theme, encoding="utf-8") as f:
        found = re.search(pattern, f.read())
    if found is None:
        raise StepFailed(f"no {pattern!r} in {theme}")
    return float(found.group(1))


def check(condition, message):
    if not condition:
        raise StepFailed(message)


def money(minor):
    """Kuruş as the till shows them: 1.234,50 ₺ (the business writes amounts as decimal texts)."""
    minor = int(minor)
    sign = "-" if minor < 0 else ""
    lira, kurus = divmod(abs(minor), 100)
    return f"{sign}{lira:,}".replace(",", ".") + f",{kurus:02d} ₺"


# The printer's Turkish code page, as the till encodes it (no lira sign there: "TL").
PC857 = {"Ç": b"\x80", "ü": b"\x81", "é": b"\x82", "â": b"\x83", "ä": b"\x84", "à": b"\x85", "ç": b"\x87",
          "ê": b"\x88", "ë": b"\x89", "è": b"\x8a", "ï": b"\x8b", "î": b"\x8c", "ı": b"\x8d", "Ä": b"\x8e",
          "É": b"\x90", "ô": b"\x93", "ö": b"\x94", "ò": b"\x95", "û": b"\x96", "ù": b"\x97", "İ": b"\x98",
          "Ö": b"\x99", "Ü": b"\x9a", "Ş": b"\x9e", "ş": b"\x9f", "á": b"\xa0", "í": b"\xa1", "ó": b"\xa2",
          "ú": b"\xa3", "ñ": b"\xa4", "Ñ": b"\xa5", "Ğ": b"\xa6", "ğ": b"\xa7", "·": b"\xfa", "×": b"x",
          "₺": b"TL", "…": b"..."}


_TRANSLITERATED = str.maketrans("çğıİöşüÇĞÖŞÜ", "cgiIosuCGOSU")


def printed(text, job=None):
    """A text as the printer gets it: in code page 857, or, for a job that does not select it,
    in ASCII with the Turkish letters transliterated."""
    if job is not None and b"\x1bt\x0d" not in job[:8]:
        return text.translate(_TRANSLITERATED).encode("ascii", "replace")
    return b"".join(PC857.get(ch, ch.encode() if ch.isascii() else b"?") for ch in text)


class Printer:
    """A network printer on 127.0.0.1: accepts connections and keeps what each one sent."""

    def __init__(self):
        self.server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.server.bind(("127.0.0.1", 0))
        self.server.listen(8)
        self.port = self.server.getsockname()[1]
        self.jobs = []
        self.lock = threading.Lock()
        threading.Thread(target=self._serve, daemon=True).start()

    def _serve(self):
        while True:
            try:
                conn, _ = self.server.accept()
            except OSError:
                return
            threading.Thread(target=self._read, args=(conn,), daemon=True).start()

    def _read(self, conn):
        data = bytearray()
        with conn:
            while True:
                chunk = conn.recv(65536)
                if not chunk:
                    break
                data += chunk
        with self.lock:
            self.jobs.append(bytes(data))

    def received(self):
        with self.lock:
            return list(self.jobs)


class FakeBusiness:
    def __init__(self, executable, scenario, log_path):
        self.log = open(log_path, "w")
        self.process = subprocess.Popen(
            [executable, "--scenario", scenario, "--port", "0", "--pairing-interval", "1"],
            stdin=subprocess.PIPE, stdout=self.log, stderr=subprocess.STDOUT)
        self.url = None
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline and self.url is None:
            with open(log_path) as f:
                for line in f:
                    if line.startswith("fake-cloud: ") and " on http" in line:
                        self.url = line.rsplit(" ", 1)[1].strip()
            time.sleep(0.1)
        if self.url is None:
            raise StepFailed("the fake business did not start")

    def control(self, route, body=None):
        data = json.dumps(body if body is not None else {}).encode()
        request = urllib.request.Request(self.url + "/_control/" + route, data=data, method="POST",
                                         headers={"Content-Type": "application/json"})
        with urllib.request.urlopen(request, timeout=10) as answer:
            return json.loads(answer.read() or b"{}")

    def state(self):
        with urllib.request.urlopen(self.url + "/_control/state", timeout=10) as answer:
            return json.loads(answer.read())

    def stop(self):
        self.process.terminate()
        self.process.wait(timeout=10)


class Till:
    # One tap is one action: for the tap guard after a press that acted, the till drops a press
    # within a fingertip of it on anything else (the second press of a double tap, on whatever
    # came under the finger). A person's next press there comes later; the driver's waits that out.
    TAP_GUARD = _theme_constant(r"tap_guard\{(\d+)\}") / 1000
    TAP_RADIUS = _theme_constant(r"tap_radius = (\d+(?:\.\d+)?)")

    def __init__(self, executable, server_url, data_dir, log_path, shots_dir):
        self.shots_dir = shots_dir
        self.step_number = 0
        self.last_press = None  # (x, y, monotonic time) of the last click
        env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_ACCESSIBILITY="1")
        self.log = open(log_path, "w")
        self.process = subprocess.Popen(
            [executable, "--server", server_url, "--data-dir", data_dir, "--windowed"],
            stdout=self.log, stderr=subprocess.STDOUT, env=env)

    # ---- finding ----
    def _application(self):
        desktop = pyatspi.Registry.getDesktop(0)
        for app in desktop:
            if app is not None and app.name == "tarnwick-qr-pos":
                return app
        return None

    def _walk(self, node, depth=0):
        yield node
        if depth > 60:
            return
        try:
            count = node.childCount
        except Exception:
            return
        for i in range(count):
            try:
                child = node.getChildAtIndex(i)
            except Exception:
                continue
            if child is not None:
                yield from self._walk(child, depth + 1)

    def elements(self):
        app = self._application()
        if app is None:
            return []
        # The client library caches the tree; what the screen just brought up may be missing
        # from that copy, so every look starts from the till's own tree.
        try:
            app.set_cache_mask(Atspi.Cache.NONE)
            app.clear_cache()
        except Exception:
            pass
        out = []
        for node in self._walk(app):
            try:
                extents = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
                if extents.width <= 0 or extents.height <= 0:
                    continue
                out.append((node.name, node.getRoleName(), extents, node))
            except Exception:
                continue
        return out

    def names(self):
        return [name for name, _, _, _ in self.elements() if name]

    def find_all(self, name, exact=True):
        return [e for e in self.elements()
                if (e[0] == name if exact else (e[0] or "").startswith(name))]

    def wait_for(self, name, timeout=20, exact=True):
        deadline = time.monotonic() + timeout
        next_pass = 0.0
        while time.monotonic() < deadline:
            found = self.find_all(name, exact)
            if found:
                return found[0]
            # The pending panel makes only the rows in view: a card out of view is looked for
            # by scrolling its list (now and then, not at every look).
            if self.in_panel(name) and time.monotonic() >= next_pass:
                found = self.find_in_panel(name, exact)
                if found:
                    return found
                next_pass = time.monotonic() + 1.0
            if self.process.poll() is not None:
                raise StepFailed(f"the till stopped (status {self.process.returncode}) waiting for '{name}'")
            time.sleep(0.2)
        raise StepFailed(f"'{name}' did not appear; shown: {sorted(set(self.names()))}")

    # ---- the pending panel: a list whose rows exist only while in view ----
    PANEL = "Bekleyen işler"
    # The names of its cards and of their buttons.
    PANEL_NAMES = ("Onay bekliyor ", "Hesap istiyor ", "Garson çağırıyor ", "Hazır ", "Yeni sipariş ", "Mutfakta ",
                   "Onayla ", "Reddet ", "Kabul et ", "Hazırlanıyor ", "Teslim edildi ", "Ret: ")

    def in_panel(self, name):
        return name.startswith(self.PANEL_NAMES)

    def panel_view(self):
        """The pending panel's list on screen (its extents), or None when it is not shown."""
        found = [e for e in self.find_all(self.PANEL) if e[1] == "list"] or self.find_all(self.PANEL)
        return found[0][2] if found else None

    @staticmethod
    def _inside(e, view):
        x, y = e.x + e.width // 2, e.y + e.height // 2
        return view.x <= x < view.x + view.width and view.y <= y < view.y + view.height

    def _in_panel_column(self, e, view):
        return view.x <= e.x + e.width // 2 < view.x + view.width

    def scroll_panel(self, notches):
        """Turns the wheel over the panel's list: positive notches go down, negative up."""
        view = self.panel_view()
        if view is None or notches == 0:
            return
        x, y = view.x + view.width // 2, view.y + view.height // 2
        subprocess.run(["xdotool", "mousemove", str(x), str(y), "click", "--repeat", str(abs(notches)),
                        "--delay", "20", "5" if notches > 0 else "4"], check=True)
        time.sleep(0.35)

    def _panel_shown(self, view):
        return [(n, e.y) for n, _, e, _ in self.elements() if n and self._in_panel_column(e, view)]

    def panel_pass(self):
        """Scrolls the panel's list from its top to its end, yielding after each step (so the
        caller can look at the rows in view); the list is left at its end."""
        view = self.panel_view()
        if view is None:
            return
        self.scroll_panel(-40)
        before = None
        for _ in range(60):
            yield view
            shown = self._panel_shown(view)
            if shown == before:
                return
            before = shown
            self.scroll_panel(1)

    def find_in_panel(self, name, exact=True):
        """An element of the pending panel found by scrolling its list, scrolled into view."""
        if self.panel_view() is None:
            return None
        for view in self.panel_pass():
            found = [e for e in self.find_all(name, exact) if self._inside(e[2], view)]
            if found:
                return found[0]
        return None

    def panel_rows(self, accept=lambda name: True):
        """The names of the panel's elements that `accept` takes, over the whole list (scrolled
        through from its top) in the list's order; two cards may share a name, so each view is
        joined to the rows before it where they overlap. The list is scrolled back to its top."""
        rows = []
        for view in self.panel_pass():
            shown = [n for _, n in sorted((e.y, n) for n, _, e, _ in self.elements()
                                          if n and n != self.PANEL and accept(n) and self._inside(e, view))]
            overlap = next((k for k in range(min(len(rows), len(shown)), 0, -1) if rows[-k:] == shown[:k]), 0)
            rows += shown[overlap:]
        self.scroll_panel(-40)
        return rows

    def wait_gone(self, name, timeout=20):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            # Out of the panel's view is not gone: the whole list is looked through.
            if not self.find_all(name) and not (self.in_panel(name) and name in self.panel_rows()):
                return
            time.sleep(0.2)
        raise StepFailed(f"'{name}' is still shown")

    def wait_until(self, check, what, timeout=20):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            value = check()
            if value:
                return value
            time.sleep(0.2)
        raise StepFailed(f"{what} did not happen in {timeout} s")

    # ---- acting ----
    def press(self, name, timeout=20, exact=True, index=0, after_change=False):
        """after_change: the button's action was just replaced (an order moved on, a bill paid), so
        the till ignores presses on it for half a second (one tap is one action): wait that out,
        however soon the button was found."""
        x, y = self.place(name, timeout, exact, index, after_change)
        self._paced(x, y)
        subprocess.run(["xdotool", "mousemove", str(x), str(y), "click", "1"], check=True)
        self.last_press = (x, y, time.monotonic())
        time.sleep(0.15)

    def double_tap(self, name, gap=0.15, timeout=20, exact=True):
        """An ordinary double tap at the middle of an element: two clicks `gap` seconds apart at
        the same spot, whatever the first one brings there. The place of the two clicks."""
        x, y = self.place(name, timeout, exact, 0, False)
        self._paced(x, y)
        subprocess.run(["xdotool", "mousemove", str(x), str(y), "click", "--repeat", "2", "--delay",
                        str(int(gap * 1000)), "1"], check=True)
        self.last_press = (x, y, time.monotonic())
        return x, y

    def _paced(self, x, y):
        """Waits until a press at (x, y) is a press of its own, not the rest of the last tap."""
        if self.last_press is None:
            return
        lx, ly, at = self.last_press
        # A margin on both: the till measures in its window, the driver on the screen.
        if (x - lx) ** 2 + (y - ly) ** 2 <= (self.TAP_RADIUS + 20) ** 2:
            time.sleep(max(0.0, at + self.TAP_GUARD + 0.15 - time.monotonic()))

    def place(self, name, timeout=20, exact=True, index=0, after_change=False):
        """Where a press on the element lands: its middle on screen, scrolled into view first."""
        found = self.find_all(name, exact)
        if len(found) <= index or after_change:
            self.wait_for(name, timeout, exact)
            # A button that just appeared may have taken a pressed one's place: look before
            # pressing, once the till's tap guard has passed.
            time.sleep(self.TAP_GUARD + 0.1)
            found = self.find_all(name, exact)
        if len(found) <= index:
            raise StepFailed(f"no element {index} named '{name}'")
        _, _, e, _ = found[index]
        view = self.panel_view()
        if view is not None and self.in_panel(name) and self._in_panel_column(e, view):
            # In the pending panel: scrolled into its list's view with the wheel.
            for _ in range(20):
                if self._inside(e, view):
                    break
                self.scroll_panel(1 if e.y + e.height // 2 >= view.y + view.height else -1)
                found = self.find_all(name, exact)
                if len(found) <= index:
                    raise StepFailed(f"'{name}' went away while scrolling to it")
                _, _, e, _ = found[index]
        x, y = e.x + e.width // 2, e.y + e.height // 2
        # Below the window's edge: scroll there with the wheel, as a person would, and look again.
        for _ in range(10):
            frame = [f for f in self.elements() if f[1] == "frame"]
            bottom = frame[0][2].y + frame[0][2].height if frame else 800
            if y < bottom - 8:
                break
            subprocess.run(["xdotool", "mousemove", str(x), str(bottom - 100), "click", "--repeat", "3", "5"],
                           check=True)
            time.sleep(0.3)
            found = self.find_all(name, exact)
            if len(found) <= index:
                raise StepFailed(f"'{name}' went away while scrolling to it")
            _, _, e, _ = found[index]
            x, y = e.x + e.width // 2, e.y + e.height // 2
        return x, y

    def key(self, *keys):
        subprocess.run(["xdotool", "key", "--delay", "40", *keys], check=True)
        time.sleep(0.1)

    def type(self, text):
        subprocess.run(["xdotool", "type", "--delay", "40", text], check=True)
        time.sleep(0.1)

    def shot(self, name):
        self.step_number += 1
        path = os.path.join(self.shots_dir, f"{self.step_number:02d}-{name}.png")
        subprocess.run(["import", "-window", "root", path], check=True)
        return path

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
