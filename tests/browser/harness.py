"""Runs zelserve and headless Chromium (through chromedriver's WebDriver) for the browser
tests and the browser benchmark. Everything listens on 127.0.0.1 at ports the system
picks, and everything started here is stopped at the end."""

import base64
import json
import os
import shutil
import socket
import subprocess
import tempfile
import time
import urllib.request
import zlib

DEADLINE_S = 30.0


def wait_for(condition, what, deadline_s=DEADLINE_S, interval_s=0.02):
    """Polls condition() until it returns something true; fails after the deadline."""
    end = time.monotonic() + deadline_s
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > end:
            raise AssertionError(f"timed out waiting for {what}")
        time.sleep(interval_s)


def read_png_rgb(path):
    """The pixels of an 8-bit RGB or RGBA PNG without interlacing, as (width, height, RGB bytes)."""
    with open(path, "rb") as f:
        data = f.read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", path
    at, idat, width, height, color_type = 8, b"", 0, 0, 0
    while at < len(data):
        length = int.from_bytes(data[at:at + 4], "big")
        kind = data[at + 4:at + 8]
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            width, height = int.from_bytes(body[0:4], "big"), int.from_bytes(body[4:8], "big")
            depth, color_type, interlace = body[8], body[9], body[12]
            assert depth == 8 and color_type in (2, 6) and interlace == 0, "unsupported PNG"
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    raw = zlib.decompress(idat)
    bpp = 3 if color_type == 2 else 4
    stride = width * bpp
    out = bytearray()
    prev = bytearray(stride)
    pos = 0
    for _ in range(height):
        f = raw[pos]
        line = bytearray(raw[pos + 1:pos + 1 + stride])
        pos += 1 + stride
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            if f == 1:
                line[i] = (line[i] + a) & 255
            elif f == 2:
                line[i] = (line[i] + b) & 255
            elif f == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                pr = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
                line[i] = (line[i] + pr) & 255
        prev = line
        if bpp == 3:
            out += line
        else:
            for i in range(0, stride, 4):
                out += line[i:i + 3]
    return width, height, bytes(out)


def fnv1a(data):
    h = 0x811C9DC5
    for byte in data:
        h = ((h ^ byte) * 0x01000193) & 0xFFFFFFFF
    return h


# The hash of the screen canvas's RGB, computed in the page (the same FNV-1a as above).
CANVAS_HASH_JS = """
const c = document.getElementById('screen');
const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
let h = 0x811c9dc5;
for (let i = 0; i < d.length; i += 4) {
  for (let k = 0; k < 3; k++) h = Math.imul(h ^ d[i + k], 0x01000193) >>> 0;
}
return [c.width, c.height, h];
"""

CANVAS_RGB_JS = """
const c = document.getElementById('screen');
const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
const rgb = new Uint8Array(c.width * c.height * 3);
for (let i = 0, j = 0; i < d.length; i += 4, j += 3) { rgb[j] = d[i]; rgb[j + 1] = d[i + 1]; rgb[j + 2] = d[i + 2]; }
let s = '';
for (let i = 0; i < rgb.length; i += 0x8000) s += String.fromCharCode.apply(null, rgb.subarray(i, i + 0x8000));
return [c.width, c.height, btoa(s)];
"""


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class ZelServe:
    """zelserve on 127.0.0.1 at a port it picks, serving `lessons` (or started with `args`
    in place of "--lessons LESSONS")."""

    def __init__(self, binary, lessons, extra=(), args=None):
        self.log = tempfile.TemporaryFile()
        serving = args if args is not None else ["--lessons", lessons]
        self.proc = subprocess.Popen([binary, *serving, "--listen", "127.0.0.1:0", *extra],
                                     stdout=subprocess.PIPE, stderr=self.log, text=True)
        line = self.proc.stdout.readline()
        if "http://" not in line:
            self.stop()
            raise AssertionError("zelserve did not start: " + self.stderr())
        self.url = line[line.index("http://"):].strip()

    def stderr(self):
        self.log.seek(0)
        return self.log.read().decode(errors="replace")

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        if self.proc.stdout:
            self.proc.stdout.close()


class Browser:
    """Headless Chromium driven through chromedriver's WebDriver interface."""

    def __init__(self, width=1024, height=800, mobile=None):
        self.port = free_port()
        self.profile = tempfile.mkdtemp(prefix="zel-chromium-")
        self.driver = subprocess.Popen(["chromedriver", f"--port={self.port}"],
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.base = f"http://127.0.0.1:{self.port}"
        wait_for(self._ready, "chromedriver")
        args = ["--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
                f"--user-data-dir={self.profile}", f"--window-size={width},{height}",
                "--autoplay-policy=no-user-gesture-required", "--no-first-run",
                "--disable-background-timer-throttling", "--disable-renderer-backgrounding"]
        options = {"args": args, "binary": shutil.which("chromium") or "/usr/bin/chromium"}
        if mobile:
            options["mobileEmulation"] = mobile
        caps = {"capabilities": {"alwaysMatch": {"browserName": "chrome", "goog:chromeOptions": options}}}
        try:
            self.session = self._call("POST", "/session", caps)["sessionId"]
        except Exception:
            self.quit()
            raise

    def _ready(self):
        try:
            with urllib.request.urlopen(self.base + "/status", timeout=1) as r:
                return json.load(r)["value"]["ready"]
        except OSError:
            return False

    def _call(self, method, path, body=None):
        data = json.dumps(body).encode() if body is not None else None
        req = urllib.request.Request(self.base + path, data=data, method=method,
                                     headers={"Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(req, timeout=60) as r:
                return json.load(r)["value"]
        except urllib.error.HTTPError as e:
            raise AssertionError(f"WebDriver {path}: {e.read().decode(errors='replace')}") from None

    def cmd(self, method, path, body=None):
        return self._call(method, f"/session/{self.session}{path}", body)

    def cdp(self, command, params):
        return self.cmd("POST", "/goog/cdp/execute", {"cmd": command, "params": params})

    def go(self, url):
        self.cmd("POST", "/url", {"url": url})

    def js(self, script, *args):
        return self.cmd("POST", "/execute/sync", {"script": script, "args": list(args)})

    def keys(self, *values):
        """Presses and releases each key in turn; a tuple is a chord (modifiers first)."""
        actions = []
        for v in values:
            chord = v if isinstance(v, tuple) else (v,)
            actions += [{"type": "keyDown", "value": k} for k in chord]
            actions += [{"type": "keyUp", "value": k} for k in reversed(chord)]
        self.cmd("POST", "/actions", {"actions": [{"type": "key", "id": "keyboard", "actions": actions}]})

    def pointer(self, actions, kind="mouse"):
        self.cmd("POST", "/actions", {"actions": [{"type": "pointer", "id": kind,
                                                   "parameters": {"pointerType": kind},
                                                   "actions": actions}]})
        self.cmd("DELETE", "/actions")

    ELEMENT = "element-6066-11e4-a52e-4f735466cecf"

    def element(self, css):
        return self.cmd("POST", "/element", {"using": "css selector", "value": css})[self.ELEMENT]

    def type_into(self, css, text):
        """Types into a field as a device's keyboard does."""
        self.cmd("POST", f"/element/{self.element(css)}/value", {"text": text})

    def tap(self, css, hold_ms=0):
        """A finger on the element's centre, lifted after hold_ms."""
        origin = {self.ELEMENT: self.element(css)}
        actions = [{"type": "pointerMove", "duration": 0, "origin": origin, "x": 0, "y": 0},
                   {"type": "pointerDown", "button": 0}]
        if hold_ms:
            actions.append({"type": "pause", "duration": hold_ms})
        actions.append({"type": "pointerUp", "button": 0})
        self.pointer(actions, kind="touch")

    def canvas_rgb(self):
        w, h, b64 = self.js(CANVAS_RGB_JS)
        return w, h, base64.b64decode(b64)

    def canvas_hash(self):
        return tuple(self.js(CANVAS_HASH_JS))

    def quit(self):
        try:
            if getattr(self, "session", None):
                self._call("DELETE", f"/session/{self.session}")
        except Exception:
            pass
        self.driver.terminate()
        try:
            self.driver.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.driver.kill()
            self.driver.wait()
        shutil.rmtree(self.profile, ignore_errors=True)


# WebDriver's codes for the keys that are not characters.
class Key:
    ENTER = "\ue007"
    ESC = "\ue00c"
    BACKSPACE = "\ue003"
    TAB = "\ue004"
    ALT = "\ue00a"
    SHIFT = "\ue008"
    UP = "\ue013"
    DOWN = "\ue015"
    LEFT = "\ue012"
    RIGHT = "\ue014"
    F1 = "\ue031"


def env_path(name, default):
    return os.environ.get(name, default)
