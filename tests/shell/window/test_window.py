"""The real desktop window under Xvfb: what it looks like, the bridge, its security, its end."""
import os
import subprocess
import tempfile
import unittest

from desktop_session import (CountingServer, VirtualDisplay, WebDriverSession, wait_until,
                             STARTUP_DEADLINE_S)

INSTALLER = os.environ["ZY_INSTALLER_FIXTURE"]
RECORD_STATUS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "record_status.sh")
TITLE = "Zy Valtoria - Asistente de Instalación"

display = None


def setUpModule():
    global display
    display = VirtualDisplay()


def tearDownModule():
    display.close()


class DrivenWindow(unittest.TestCase):
    """One installer per test class, driven through the WebDriver."""

    @classmethod
    def setUpClass(cls):
        cls.session = WebDriverSession(display, INSTALLER, ["--automation"])
        cls.session.wait_for_page()

    @classmethod
    def tearDownClass(cls):
        cls.session.close()

    def invoke(self, cmd, args=None):
        """The page's own call through the bridge: ["ok", value] or ["err", text]."""
        return self.session.async_script(
            "appBridge.core.invoke(arguments[0], arguments[1])"
            ".then(v => done(['ok', v]), e => done(['err', e]));",
            cmd, args or {})


class TheWindow(DrivenWindow):
    def test_starts_centred_900_by_800_without_decorations_and_paints_the_page(self):
        window = wait_until(lambda: display.window_id(TITLE), STARTUP_DEADLINE_S, "the window")
        info = display.x("xwininfo", "-id", window)
        self.assertIn("Width: 900", info)
        self.assertIn("Height: 800", info)
        self.assertIn("Absolute upper-left X:  190", info)
        self.assertIn("Absolute upper-left Y:  112", info)
        # The window asks for no decorations at all: flags 2 (decorations given), value 0.
        hints = display.x("xprop", "-id", window, "_MOTIF_WM_HINTS")
        self.assertRegex(hints, r"= 0x2, 0x0, 0x0")

        # The window's own pixels, as the compositor gets them: the page, not one flat colour.
        # The first frames may still be on their way to the X server, so it is polled.
        with tempfile.TemporaryDirectory() as folder:
            shot = os.path.join(folder, "window.png")

            def colours_on_screen():
                display.x("import", "-window", window, shot)
                return int(display.x("convert", shot, "-format", "%k", "info:")) > 1

            wait_until(colours_on_screen, STARTUP_DEADLINE_S, "the page on screen")

    def test_the_bridge_is_there_before_the_pages_own_scripts(self):
        self.assertTrue(self.session.script("return window.bridgeSeenByFirstScript"))
        self.assertEqual(self.session.script("return appBridge.window.getCurrentWindow().label"),
                         "main")

    def test_a_script_driven_round_trip_reaches_the_window_and_the_command_table(self):
        cases = [
            ("window.inner_size", {}, ["ok", {"width": 900, "height": 800}]),
            ("window.title", {}, ["ok", TITLE]),
            ("window.is_decorated", {}, ["ok", False]),
            ("window.center", {}, ["ok", None]),
            ("pause_installation", {}, ["ok", None]),
            ("resume_installation", {}, ["ok", None]),
            ("no_such_command", {}, ["err", "Command no_such_command not found"]),
            ("launch_client", {}, ["err", "invalid args `targetPath` for command `launch_client`: "
                                          "command launch_client missing required key targetPath"]),
            ("dialog.confirm", {"message": "?"}, ["err", "Command dialog.confirm not allowed by ACL"]),
            ("window.set_size", {}, ["err", "Command window.set_size not allowed by ACL"]),
            ("opener.open_url", {"url": "file:///etc/passwd"},
             ["err", "Not allowed to open file:///etc/passwd"]),
        ]
        for cmd, args, expected in cases:
            with self.subTest(cmd=cmd):
                self.assertEqual(self.invoke(cmd, args), expected)

    def test_events_reach_every_listener_in_order_until_it_stops_listening(self):
        received = self.session.async_script("""
            const seen = {a: [], b: []};
            const stopA = await appBridge.event.listen('custom', e => seen.a.push(e.payload.n));
            await appBridge.event.listen('custom', e => seen.b.push(e.payload.n));
            for (let n = 0; n < 50; n++)
              await appBridge.core.invoke('event.emit', {event: 'custom', payload: {n}});
            await appBridge.core.invoke('event.emit', {event: 'last', payload: null});
            await new Promise(resolve => appBridge.event.listen('last', resolve)
              .then(() => appBridge.core.invoke('event.emit', {event: 'last', payload: null})));
            await stopA();
            await appBridge.core.invoke('event.emit', {event: 'custom', payload: {n: 99}});
            await new Promise(resolve => appBridge.event.listen('after', resolve)
              .then(() => appBridge.core.invoke('event.emit', {event: 'after', payload: null})));
            done(seen);
        """.replace("const seen", "(async () => { const seen", 1) + "})();")
        self.assertEqual(received["a"], list(range(50)))
        self.assertEqual(received["b"], list(range(50)) + [99])


class WindowDragging(DrivenWindow):
    """Real pointer input on the X server: a press on a marked region moves the window."""

    OFFSET = (60, 40)

    def position(self):
        info = display.x("xwininfo", "-id", self.window)
        corner = [line.split(":")[1].strip() for line in info.splitlines()
                  if "Absolute upper-left" in line]
        return int(corner[0]), int(corner[1])

    def drag_from(self, element_id):
        """Presses on the element, moves the pointer by OFFSET and lets go."""
        self.window = wait_until(lambda: display.window_id(TITLE), STARTUP_DEADLINE_S, "window")
        left, top = self.position()
        point = self.session.script(
            "window.lastPress = null;"
            "const box = document.getElementById(arguments[0]).getBoundingClientRect();"
            "return [Math.round(box.left + 2), Math.round(box.top + 2)];", element_id)
        x, y = left + point[0], top + point[1]
        display.x("xdotool", "mousemove", str(x), str(y), "mousedown", "1")
        wait_until(lambda: self.session.script("return window.lastPress") == element_id,
                   STARTUP_DEADLINE_S, f"the press on {element_id}")
        # The page's own call (if any) went out before this one, so it has been handled.
        self.invoke("window.title")
        display.x("xdotool", "mousemove", str(x + self.OFFSET[0] // 2), str(y + self.OFFSET[1] // 2),
                  "mousemove", str(x + self.OFFSET[0]), str(y + self.OFFSET[1]), "mouseup", "1")
        return left, top

    def test_a_press_drags_the_window_exactly_as_the_marker_walk_says(self):
        cases = [
            ("heading", True),          # marked, pressed directly
            ("deep", True),             # "deep" marker
            ("inside-deep", True),      # unmarked child of a "deep" marker
            ("svg-part", True),         # drawing parts are passed over
            ("no-tab", True),           # a tab index of -1 is not clickable
            ("button", True),           # a clickable element that carries the marker itself
            ("inside-shallow", False),  # empty marker, but not the pressed element
            ("off", False),             # marker "false"
            ("inside-off", False),      # walk ends at "false"
            ("inner-button", False),    # clickable without the marker
            ("tab-stop", False),        # a tab index other than -1 is clickable
        ]
        for element_id, drags in cases:
            with self.subTest(element=element_id):
                before = self.drag_from(element_id)
                if not drags:
                    # A press that must not drag is followed by one that must: the window then
                    # moves by exactly one offset, never by two.
                    self.drag_from("deep")
                expected = (before[0] + self.OFFSET[0], before[1] + self.OFFSET[1])
                wait_until(lambda: self.position() != before, STARTUP_DEADLINE_S, "the move")
                self.assertEqual(self.position(), expected)
                self.invoke("window.center")
                wait_until(lambda: self.position() == (190, 112), STARTUP_DEADLINE_S, "centre")


class Security(DrivenWindow):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.foreign = CountingServer()

    @classmethod
    def tearDownClass(cls):
        cls.foreign.close()
        super().tearDownClass()

    def settle_then_round_trip(self):
        """Lets what the page started happen, then proves the page still answers."""
        return self.session.async_script(
            "requestAnimationFrame(() => requestAnimationFrame(() => "
            "appBridge.core.invoke('window.title').then(done, done)));")

    def test_the_page_cannot_navigate_itself_to_another_origin(self):
        self.session.script("window.marker = 'still here';")
        for attempt in ("location.href = arguments[0] + '/navigated';",
                        "location.replace(arguments[0] + '/replaced');",
                        "window.open(arguments[0] + '/opened');"):
            with self.subTest(attempt=attempt):
                self.session.script(attempt, self.foreign.origin)
                self.assertEqual(self.settle_then_round_trip(), TITLE)
                self.assertEqual(self.session.script("return window.marker"), "still here")
                self.assertEqual(self.session.script("return location.href"),
                                 "zyapp://localhost/index.html")
        self.assertEqual(self.foreign.requests, [])

    def test_a_call_without_the_launch_secret_gets_no_answer_and_changes_nothing(self):
        outcome = self.session.async_script("""
            (async () => {
              const seen = [];
              await appBridge.event.listen('probe', e => seen.push(e.payload));
              const post = window.webkit.messageHandlers.appBridge;
              const answers = await Promise.all([
                post.postMessage({cmd: 'event.emit', args: {event: 'probe', payload: 'no secret'}}),
                post.postMessage({secret: 'guessed', cmd: 'event.emit',
                                  args: {event: 'probe', payload: 'wrong secret'}}),
              ].map(p => p.then(v => ['resolved', v === undefined ? null : v],
                                e => ['rejected', String(e)])));
              await appBridge.core.invoke('event.emit', {event: 'probe', payload: 'ours'});
              await new Promise(resolve => appBridge.event.listen('done', resolve)
                .then(() => appBridge.core.invoke('event.emit', {event: 'done', payload: null})));
              done({seen, answers});
            })();
        """)
        self.assertEqual(outcome["seen"], ["ours"])
        for state, value in outcome["answers"]:
            self.assertFalse(isinstance(value, str) and ("ok" in value or "err" in value), value)

    def test_a_frame_of_another_origin_never_loads_so_it_cannot_call(self):
        outcome = self.session.async_script("""
            (async () => {
              const seen = [];
              await appBridge.event.listen('probe', e => seen.push(e.payload));
              const frame = document.createElement('iframe');
              frame.src = arguments[0] + '/frame.html';
              document.body.appendChild(frame);
              await new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r)));
              await appBridge.core.invoke('event.emit', {event: 'probe', payload: 'ours'});
              await new Promise(resolve => appBridge.event.listen('done', resolve)
                .then(() => appBridge.core.invoke('event.emit', {event: 'done', payload: null})));
              // A frame that had gone to the other origin would hide its document from us.
              done({seen, stayedOurs: frame.contentDocument !== null});
            })();
        """, self.foreign.origin)
        self.assertEqual(outcome, {"seen": ["ours"], "stayedOurs": True})
        self.assertEqual(self.foreign.requests, [])


class Ending(unittest.TestCase):
    def test_without_a_display_the_program_exits_101_with_one_line(self):
        env = {k: v for k, v in display.env.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        ended = subprocess.run([INSTALLER], env=env, capture_output=True, text=True, timeout=60)
        self.assertEqual(ended.returncode, 101)
        self.assertEqual(len(ended.stderr.strip().splitlines()), 1, ended.stderr)

    def test_closing_the_window_from_the_page_exits_with_status_0(self):
        with tempfile.TemporaryDirectory() as folder:
            status_file = os.path.join(folder, "status")
            env = dict(display.env, ZY_STATUS_FILE=status_file)
            session = WebDriverSession(display, RECORD_STATUS, [INSTALLER, "--automation"], env)
            try:
                session.wait_for_page()
                # The page may be gone before the driver hears back; the status is the answer.
                try:
                    session.script("appBridge.window.getCurrentWindow().close();")
                except AssertionError:
                    pass
                status = wait_until(
                    lambda: os.path.exists(status_file) and open(status_file).read().strip(),
                    STARTUP_DEADLINE_S, "the program to end")
            finally:
                session.close()
        self.assertEqual(status, "0")


if __name__ == "__main__":
    unittest.main()
