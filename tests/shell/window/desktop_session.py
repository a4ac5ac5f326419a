"""The real desktop window under Xvfb, driven through WebKit's WebDriver."""
import http.server
import json
import os
import shutil
import signal
import socket
import subprocess
import tempfile
import threading
import time
import urllib.error
import urllib.request

STARTUP_DEADLINE_S = 60


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def wait_until(condition, deadline_s, what):
    """Polls a condition the program under test cannot announce by itself."""
    deadline = time.monotonic() + deadline_s
    while time.monotonic() < deadline:
        value = condition()
        if value:
            return value
        time.sleep(0.05)
    raise AssertionError(f"timed out waiting for {what}")


class VirtualDisplay:
    """Xvfb on a free display, with a compositor so transparent pixels blend."""

    def __init__(self):
        read_end, write_end = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as announced:
            self.name = ":" + announced.readline().strip()
        self.home = tempfile.mkdtemp(prefix="zy-window-")
        self.env = dict(os.environ, DISPLAY=self.name, GSETTINGS_BACKEND="memory",
                        XDG_DATA_HOME=os.path.join(self.home, "data"),
                        XDG_CACHE_HOME=os.path.join(self.home, "cache"),
                        XDG_CONFIG_HOME=os.path.join(self.home, "config"),
                        NO_AT_BRIDGE="1")
        self.env.pop("WAYLAND_DISPLAY", None)
        self.compositor = subprocess.Popen(["xcompmgr"], env=self.env,
                                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def close(self):
        for process in (self.compositor, self.xvfb):
            process.terminate()
            process.wait()
        shutil.rmtree(self.home, ignore_errors=True)

    def x(self, *command):
        return subprocess.run(command, env=self.env, capture_output=True, text=True, check=True).stdout

    def window_id(self, title):
        for line in self.x("xwininfo", "-root", "-tree").splitlines():
            if f'"{title}"' in line:
                return line.split()[0]
        return None


class WebDriverSession:
    """One WebDriver session on the installer: it starts the program and drives its view."""

    def __init__(self, display, binary, args=(), env=None):
        self.port = free_port()
        self.driver = subprocess.Popen(["WebKitWebDriver", f"--port={self.port}"],
                                       env=env or display.env, stdout=subprocess.DEVNULL,
                                       stderr=subprocess.DEVNULL, start_new_session=True)
        wait_until(self._ready, STARTUP_DEADLINE_S, "the WebDriver")
        capabilities = {"webkitgtk:browserOptions": {"binary": binary, "args": list(args)}}
        answer = self._request("POST", "/session", {"capabilities": {"alwaysMatch": capabilities}})
        self.id = answer["sessionId"]

    def _ready(self):
        try:
            with urllib.request.urlopen(f"http://127.0.0.1:{self.port}/status", timeout=1):
                return True
        except OSError:
            return False

    def _request(self, method, path, body=None):
        data = json.dumps(body).encode() if body is not None else None
        request = urllib.request.Request(f"http://127.0.0.1:{self.port}{path}", data=data,
                                         method=method,
                                         headers={"Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(request, timeout=120) as response:
                return json.loads(response.read())["value"]
        except urllib.error.HTTPError as error:
            raise AssertionError(json.loads(error.read())["value"]) from None

    def command(self, method, path, body=None):
        return self._request(method, f"/session/{self.id}{path}", body)

    def script(self, source, *args):
        return self.command("POST", "/execute/sync", {"script": source, "args": list(args)})

    def async_script(self, source, *args):
        """`source` ends by calling `done(value)`."""
        wrapped = "const done = arguments[arguments.length - 1];\n" + source
        return self.command("POST", "/execute/async", {"script": wrapped, "args": list(args)})

    def wait_for_page(self):
        wait_until(lambda: self.script("return window.pageScriptRan === true"),
                   STARTUP_DEADLINE_S, "the page")

    def close(self):
        try:
            self.command("DELETE", "")
        except (AssertionError, OSError):
            pass
        os.killpg(self.driver.pid, signal.SIGTERM)
        self.driver.wait()


class CountingServer:
    """A foreign origin on loopback that counts every request that reaches it."""

    FRAME = (b"<!DOCTYPE html><script>"
             b"window.webkit.messageHandlers.appBridge.postMessage("
             b"{cmd: 'event.emit', args: {event: 'probe', payload: 'from the frame'}});"
             b"</script>")

    def __init__(self):
        self.requests = []
        outer = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                outer.requests.append(self.path)
                self.send_response(200)
                self.send_header("Content-Type", "text/html")
                self.end_headers()
                self.wfile.write(CountingServer.FRAME)

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.origin = f"http://127.0.0.1:{self.server.server_address[1]}"
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def close(self):
        self.server.shutdown()
        self.server.server_close()
