"""The lesson page in headless Chromium against zel's own pictures: the same lesson and keys
give the same pixels in the page's canvas as zel's --png-out; the page sounds a music
string's notes; zelserve keeps sessions apart and ends bad ones."""

import http.client
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.request

sys.path.insert(0, os.path.dirname(__file__))
from harness import Browser, Key, ZelServe, fnv1a, read_png_rgb, wait_for  # noqa: E402

BUILD = os.environ["ZEL_BUILD_DIR"]
SOURCE = os.environ["ZEL_SOURCE_DIR"]
ZEL = os.path.join(BUILD, "zel")
ZELSERVE = os.path.join(BUILD, "zelserve")
DEMO = os.path.join(SOURCE, "examples", "demo")

# Each case: a lesson, the keys typed in the page (a list of groups; after each group the
# lesson waits anew), and the same keys as a key script for the headless run.
CASES = {
    "TEXT": ("""\
.CLS
.COL 14,1
Yellow on blue: ╔═╗ ☺ ♥ é ½ ░▒▓
.COL 7,0
@BEG
What is your name?
@READ (*Name: *)
@RIGHT (*Ada*)
Right, Ada.
@WRONG
No.
@END
.PAU
""", [["A", "d", "a", Key.ENTER]], "Ada{ENTER}"),
    "MODE9": ("""\
.SCR 9
.CIR CENTER=(320,120) RADIUS=80 COLOR=14
.PAI CENTER=(320,120) COLOR=1 BOUND=14
.DRA (*BM280,100 C12 R80 D40 L80 U40 BM300,160 C10 TA45 R30 TA0*)
.LIN (20,251)-(620,251)
Mode 9 with text.
.PAU
""", [], ""),
    "MODE12": ("""\
.SCR 12
.CIR CENTER=(320,240) RADIUS=150 COLOR=12
.PAI CENTER=(320,240) COLOR=3 BOUND=12
.LIN (0,0)-(639,479)
.LIN (0,479)-(639,0)
Mode 12.
.PAU
""", [], ""),
    "MODE13": ("""\
.SCR 13
.CIR CENTER=(160,100) RADIUS=60 COLOR=40
.PAI CENTER=(160,100) COLOR=200 BOUND=40
.LIN (0,0)-(319,199)
Mode 13.
.PAU
""", [], ""),
    "PICTURE": ("""\
.SCR 9
.PCX HOUSE 200,70
A picture.
.PAU
""", [], ""),
    "READER": ("""\
.CLS
.COL 14,1
Yellow on blue: ╔═╗ ☺ ♥ é ½
.COL 7,0
@BEG
What is your name?
@READ (*Name: *)
@RIGHT (*Ada*)
Right, Ada.
@WRONG
No.
@END
.PAU
""", [["A", "d", "a"], [Key.ENTER], [" "]], "Ada\r "),
    "MUSIC": (".CLS\nMusic.\n.PLA (*MFT120L4CDE*)\n.PAU\n", [], ""),
    "ENDS": (".CLS\nOne key ends this lesson.\n.PAU\n", [], ""),
    "BUSY": (".CLS\nLooping, press Esc\n@LAB:A\n.LOC 2,1\n@GOBACK:A\n", [], ""),
    "TOUCH": ("""\
.FUN 1=GO:HELP
@OPT ESCAPE:AFTER
@MOU
@BEG
Your name?
@READ (*> *)
@RIGHT (*Ada*)
Right, Ada.
@WRONG
Not the name we thought.
@END
.PAU (*Press F1:*)
not reached
@LAB:HELP
Help is shown.
.PAU (*Press Esc:*)
not reached either
@LAB:AFTER
@BEG
Type Alt+K:
@READ (*> *)
@RIGHT (*x*)
Yes.
@WRONG
You typed [(.)]
@END
.PAU (*Tap, after a long press:*)
.PAU (*The end.*)
""", [], "Ada{ENTER}{F1}{ESC}{ALT+K}{ENTER}{RCLICK}{CLICK}"),
}


def make_course(root):
    course = os.path.join(root, "course")
    os.makedirs(course)
    for name, (text, _, _) in CASES.items():
        with open(os.path.join(course, name + ".ZEL"), "w", encoding="utf-8") as f:
            f.write(text)
    for extra in ["HOUSE.PCX"]:
        shutil.copy(os.path.join(DEMO, extra), course)
    return course


def run_zel(course, out_dir, args, stdin=b""):
    """zel on a copy of the course."""
    work = tempfile.mkdtemp(dir=out_dir)
    for f in os.listdir(course):
        shutil.copy(os.path.join(course, f), work)
    env = dict(os.environ, PATH=BUILD + ":" + os.environ.get("PATH", ""))
    env.pop("DISPLAY", None)
    return subprocess.run([ZEL, *args], cwd=work, env=env, input=stdin, capture_output=True, timeout=60)


def headless_png(course, name, keys, out_dir):
    """zel's own picture of the lesson when the keys have run out."""
    png = os.path.join(out_dir, name + ".png")
    run = run_zel(course, out_dir, ["--frontend=headless", "--keys=" + keys, "--png-out=" + png, name])
    assert run.returncode == 3, (name, run.returncode, run.stderr)
    return read_png_rgb(png)


def ax_nodes(browser):
    """The page's accessibility tree, as the browser gives it to a screen reader."""
    return browser.cdp("Accessibility.getFullAXTree", {})["nodes"]


def ax_value(node, key):
    return (node.get(key) or {}).get("value", "")


def ax_find(nodes, role, name):
    found = [n for n in nodes if not n.get("ignored") and ax_value(n, "role") == role and ax_value(n, "name") == name]
    assert len(found) == 1, (role, name, len(found))
    return found[0]


def ax_lines(nodes, node):
    """The texts beneath a node in reading order."""
    by_id = {n["nodeId"]: n for n in nodes}
    out = []

    def walk(n):
        if ax_value(n, "role") == "StaticText":
            out.append(ax_value(n, "name"))
            return
        for child in n.get("childIds", []):
            if child in by_id:
                walk(by_id[child])
    walk(node)
    return out


def page_waits(browser):
    return browser.js("return window.zelStats ? window.zelStats.waits : 0;")


def open_lesson(browser, server, name):
    browser.go(f"{server.url}play.html?course=course&lesson={name}")
    wait_for(lambda: page_waits(browser) >= 1, f"{name} to wait for the student")


def type_groups(browser, groups):
    for group in groups:
        before = page_waits(browser)
        browser.keys(*group)
        wait_for(lambda: page_waits(browser) > before, "the lesson to wait again")


class BrowserTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp(prefix="zel-browser-")
        cls.course = make_course(cls.tmp)
        cls.server = ZelServe(ZELSERVE, cls.tmp)
        cls.browser = Browser()

    @classmethod
    def tearDownClass(cls):
        cls.browser.quit()
        cls.server.stop()
        shutil.rmtree(cls.tmp, ignore_errors=True)

    def test_canvas_matches_png_out(self):
        # The walking animation's last frame: DemoTest, on the demo itself.
        for name in ["TEXT", "MODE9", "MODE12", "MODE13", "PICTURE"]:
            with self.subTest(name):
                _, groups, script = CASES[name]
                width, height, expected = headless_png(self.course, name, script, self.tmp)
                open_lesson(self.browser, self.server, name)
                type_groups(self.browser, groups)
                want = (width, height, fnv1a(expected))
                try:
                    wait_for(lambda: tuple(self.browser.canvas_hash()) == want, f"{name}'s picture", 20)
                except AssertionError:
                    w, h, got = self.browser.canvas_rgb()
                    self.assertEqual((w, h), (width, height))
                    diff = [i // 3 for i in range(len(got)) if got[i] != expected[i]]
                    self.fail(f"{name}: {len(set(diff))} pixels differ, the first at "
                              f"({diff[0] // 3 % w}, {diff[0] // 3 // w})" if diff else f"{name}: hash differs")

    def test_a_screen_reader_gets_the_lines_of_the_plain_frontend_and_the_answer(self):
        _, groups, keys = CASES["READER"]
        plain = run_zel(self.course, self.tmp, ["--frontend=plain", "READER"], keys.encode())
        self.assertEqual(plain.returncode, 0, plain.stderr)
        want = [line for line in plain.stdout.decode().splitlines() if line]
        self.assertIn("Right, Ada.", want)
        log = lambda: ax_find(ax_nodes(self.browser), "log", "What the lesson shows")  # noqa: E731
        lines = lambda: ax_lines(ax_nodes(self.browser), log())  # noqa: E731
        answer = lambda: ax_value(ax_find(ax_nodes(self.browser), "textbox", "Your answer"), "value")  # noqa: E731
        focused = lambda: self.browser.js("return document.activeElement.id")  # noqa: E731

        open_lesson(self.browser, self.server, "READER")
        self.assertEqual(lines(), want[:want.index("(type the answer, then press Enter)") + 1])
        # The answer field has the focus while the answer is typed, and the keys pressed
        # there reach the lesson, which echoes them; the field holds that echo.
        self.assertEqual(focused(), "answer")
        self.assertEqual(answer(), "")
        self.browser.keys(*groups[0])
        wait_for(lambda: answer() == "Ada", "the answer in its field")
        self.browser.keys(Key.BACKSPACE)
        wait_for(lambda: answer() == "Ad", "the answer after Backspace")
        self.browser.keys("a", *groups[1])
        wait_for(lambda: self.browser.js("return window.zelStats.wait") == "pause", "the pause")
        self.assertEqual(focused(), "monitor")
        self.browser.keys(*groups[2])
        wait_for(lambda: self.browser.js("return !document.getElementById('end').hidden"), "the end screen")
        self.assertEqual(lines(), want)

    def test_controls_have_labels(self):
        open_lesson(self.browser, self.server, "ENDS")
        self.browser.js("document.getElementById('show-keys').click()")
        try:
            wait_for(lambda: any(ax_value(n, "name") == "PgDn" for n in ax_nodes(self.browser)), "the PC's keys")
            nodes = ax_nodes(self.browser)
            for role, name in [("application", "The lesson's screen"), ("button", "The PC's keys on the screen"),
                               ("button", "Fullscreen"), ("button", "Up"), ("button", "Backspace"),
                               ("button", "The device's keyboard"), ("textbox", "Type for the lesson"),
                               ("textbox", "Your answer"), ("log", "What the lesson shows"),
                               ("link", "Lessons")]:
                with self.subTest(name):
                    ax_find(nodes, role, name)
            # Every control says what it is; no drawing reaches the reader as an unnamed image.
            for node in nodes:
                if node.get("ignored"):
                    continue
                role = ax_value(node, "role")
                self.assertNotIn(role, ["image", "canvas"], node)
                if role in ["button", "textbox", "link", "application"]:
                    self.assertTrue(ax_value(node, "name"), node)
        finally:
            self.browser.js("document.getElementById('show-keys').click()")

    def test_page_schedules_the_notes_of_a_music_string(self):
        # Every oscillator the page makes is recorded with its frequency and times.
        self.browser.cdp("Page.addScriptToEvaluateOnNewDocument", {"source": """
            window.zelTones = [];
            const Real = window.AudioContext;
            window.AudioContext = class extends Real {
              createOscillator() {
                const o = super.createOscillator();
                const tone = { type: '', freq: 0, start: 0, stop: 0 };
                window.zelTones.push(tone);
                const set = o.frequency.setValueAtTime.bind(o.frequency);
                o.frequency.setValueAtTime = (f, t) => { tone.freq = f; return set(f, t); };
                const start = o.start.bind(o), stop = o.stop.bind(o);
                o.start = (t) => { tone.type = o.type; tone.start = t; return start(t); };
                o.stop = (t) => { tone.stop = t; return stop(t); };
                return o;
              }
            };"""})
        open_lesson(self.browser, self.server, "MUSIC")
        tones = wait_for(lambda: (t := self.browser.js("return window.zelTones || []")) and len(t) >= 3 and t,
                         "three notes")
        self.assertEqual(len(tones), 3)
        # C, D and E of octave 4 (the one above middle C) as quarter notes at tempo 120: each
        # 0.5 s, sounding 7/8 of it.
        for tone, freq in zip(tones, [523.251, 587.330, 659.255]):
            self.assertEqual(tone["type"], "square")
            self.assertAlmostEqual(tone["freq"], freq, delta=0.01)
            self.assertAlmostEqual(tone["stop"] - tone["start"], 0.4375, delta=0.001)
        for a, b in zip(tones, tones[1:]):
            self.assertAlmostEqual(b["start"] - a["start"], 0.5, delta=0.001)

    def test_a_lesson_that_never_waits_shows_its_screen_and_takes_esc(self):
        self.browser.go(f"{self.server.url}play.html?course=course&lesson=BUSY")
        wait_for(lambda: self.browser.js("return window.zelStats ? window.zelStats.paints : 0") >= 1,
                 "the looping lesson's screen")
        self.assertEqual(page_waits(self.browser), 0)
        self.browser.keys(Key.ESC)
        wait_for(lambda: self.browser.js("return !document.getElementById('end').hidden"), "the end screen")

    def test_end_screen_and_start_again(self):
        open_lesson(self.browser, self.server, "ENDS")
        self.browser.keys(" ")
        wait_for(lambda: self.browser.js("return !document.getElementById('end').hidden"), "the end screen")
        self.assertIn("The lesson has ended.", self.browser.js("return document.getElementById('end-text').textContent"))
        before = page_waits(self.browser)
        self.browser.js("document.getElementById('restart').click()")
        wait_for(lambda: page_waits(self.browser) > before, "the lesson to start again")
        self.assertTrue(self.browser.js("return document.getElementById('end').hidden"))


class DemoTest(unittest.TestCase):
    """The demo course as `zelserve --lessons examples` serves it: the last frame of its
    walk in the page as zel draws it itself. (Later keys of a headless run would go to the
    walk's frame waits, so the checks past it are the picture cases above.)"""

    def test_demo_walk(self):
        tmp = tempfile.mkdtemp(prefix="zel-demo-")
        server = ZelServe(ZELSERVE, os.path.join(SOURCE, "examples"))
        browser = Browser()
        try:
            browser.go(server.url + "play.html?course=demo&lesson=DEMO")
            wait_for(lambda: page_waits(browser) >= 1, "the demo's first pause")
            width, height, rgb = headless_png(DEMO, "DEMO", "{ENTER}", tmp)
            before = page_waits(browser)
            browser.keys(Key.ENTER)
            # The walk's frames are waits too; the pause after them is the one.
            wait_for(lambda: page_waits(browser) > before + 1 and
                     browser.js("return window.zelStats.wait") == "pause", "the pause after the walk", 60)
            want = (width, height, fnv1a(rgb))
            wait_for(lambda: tuple(browser.canvas_hash()) == want, "the walk's last frame", 30)
        finally:
            browser.quit()
            server.stop()
            shutil.rmtree(tmp, ignore_errors=True)


PHONE = {"deviceMetrics": {"width": 390, "height": 844, "pixelRatio": 3.0, "touch": True, "mobile": True},
         "userAgent": "Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 (KHTML, like Gecko) "
                      "Chrome/120.0 Mobile Safari/537.36"}
TABLET = {"deviceMetrics": {"width": 820, "height": 1180, "pixelRatio": 2.0, "touch": True, "mobile": True},
          "userAgent": "Mozilla/5.0 (Linux; Android 14; Tablet) AppleWebKit/537.36 (KHTML, like Gecko) "
                       "Chrome/120.0 Safari/537.36"}

LAYOUT_JS = """
const r = (id) => document.getElementById(id).getBoundingClientRect();
const m = r('monitor'), k = r('pckeys');
return { left: m.left, top: m.top, right: m.right, bottom: m.bottom, width: m.width, height: m.height,
         keysTop: k.top, keysHidden: document.getElementById('pckeys').hidden,
         viewWidth: innerWidth, viewHeight: innerHeight };
"""


def check_layout(test, browser):
    box = browser.js(LAYOUT_JS)
    test.assertFalse(box["keysHidden"], box)
    test.assertAlmostEqual(box["width"] / box["height"], 4 / 3, delta=0.01)
    test.assertGreaterEqual(box["left"], -0.5, box)
    test.assertLessEqual(box["right"], box["viewWidth"] + 0.5, box)
    test.assertLessEqual(box["bottom"], box["keysTop"] + 0.5, box)  # never under the keys
    # It takes the room there is: the whole width, or the whole height above the keys.
    test.assertTrue(box["width"] >= box["viewWidth"] - 2 or box["bottom"] >= box["keysTop"] - 2, box)


class TouchTest(unittest.TestCase):
    """The demo's kind of lesson on an emulated phone and tablet: the device's keyboard for
    text, the on-screen PC keys, taps as clicks."""

    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp(prefix="zel-touch-")
        cls.course = make_course(cls.tmp)
        cls.server = ZelServe(ZELSERVE, cls.tmp)
        _, _, script = CASES["TOUCH"]
        cls.expected = headless_png(cls.course, "TOUCH", script, cls.tmp)

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()
        shutil.rmtree(cls.tmp, ignore_errors=True)

    def run_on(self, device):
        browser = Browser(mobile=device)
        try:
            open_lesson(browser, self.server, "TOUCH")
            metrics = device["deviceMetrics"]
            for width, height in [(metrics["height"], metrics["width"]), (metrics["width"], metrics["height"])]:
                browser.cdp("Emulation.setDeviceMetricsOverride", {
                    "width": width, "height": height, "deviceScaleFactor": metrics["pixelRatio"], "mobile": True})
                wait_for(lambda: browser.js("return innerWidth") == width, "the new orientation")
                check_layout(self, browser)
            # The lesson waits for an answer: the device's keyboard is open.
            wait_for(lambda: browser.js("return document.activeElement.id") == "typing", "the device keyboard")

            def step(action):
                before = page_waits(browser)
                action()
                wait_for(lambda: page_waits(browser) > before, "the lesson to wait again")

            step(lambda: browser.type_into("#typing", "Ada\ue007"))
            self.assertNotEqual(browser.js("return document.activeElement.id"), "typing")  # a pause: closed
            step(lambda: browser.tap('#pckeys [data-key="F1"]'))
            step(lambda: browser.tap('#pckeys [data-key="Escape"]'))

            def alt_k():
                browser.tap("#alt")
                browser.type_into("#typing", "k")
                browser.tap('#pckeys [data-key="Enter"]')
            step(alt_k)
            # A long press is a right click, which leaves the pause; the tap after it ends it.
            browser.js("""window.mouseSent = [];
                const send = WebSocket.prototype.send;
                WebSocket.prototype.send = function (m) {
                  const b = Array.from(new Uint8Array(m));
                  if (b[0] === 0x82 && b[1] !== 0) window.mouseSent.push([b[1], b[2]]);
                  return send.call(this, m);
                };""")
            step(lambda: (browser.tap("#monitor", hold_ms=800), browser.tap("#monitor")))
            # Press and release of the right button, then of the left.
            self.assertEqual(browser.js("return window.mouseSent"), [[1, 2], [2, 2], [1, 0], [2, 0]])
            width, height, rgb = self.expected
            want = (width, height, fnv1a(rgb))
            wait_for(lambda: tuple(browser.canvas_hash()) == want, "the same screen as headless", 20)
        finally:
            browser.quit()

    def test_phone(self):
        self.run_on(PHONE)

    def test_tablet(self):
        self.run_on(TABLET)


# Two sessions opened from the page (so that the browser speaks WebSocket, not the test):
# the first sends the given messages once its lesson waits; when it has closed, the
# second types a key, which ends its lesson. Reports how each ended.
TWO_SESSIONS_JS = """
const [url, messages, done] = [arguments[0], arguments[1], arguments[2]];
const results = [0, 1].map(() => ({ ended: null, text: '', regions: 0, closed: false }));
const sockets = results.map((r, i) => {
  const ws = new WebSocket(url);
  ws.binaryType = 'arraybuffer';
  ws.onmessage = (e) => {
    const b = new Uint8Array(e.data);
    if (b[0] === 0x03) r.regions++;
    if (b[0] === 0x10) { r.ended = b[1]; r.text = new TextDecoder().decode(b.subarray(2)); }
    if (b[0] === 0x07) r.waiting = true;
    if (i === 0 && b[0] === 0x07 && !r.sent) {
      r.sent = true;
      for (const m of messages) ws.send(new Uint8Array(m));
    }
  };
  ws.onclose = () => {
    r.closed = true;
    if (i === 0) typeKey();
    else done(results);
  };
  return ws;
});
// A space, once the second lesson waits.
function typeKey() {
  if (!results[1].waiting) return setTimeout(typeKey, 10);
  sockets[1].send(new Uint8Array([0x81, 0, 5, 83, 112, 97, 99, 101, 32]));
}
"""

# Sessions opened at once; once one of them is refused, all are closed.
MANY_SESSIONS_JS = """
const [url, count, done] = [arguments[0], arguments[1], arguments[2]];
const results = [];
let open = count;
const sockets = [];
for (let i = 0; i < count; i++) {
  const r = { ended: null, text: '' };
  results.push(r);
  const ws = new WebSocket(url);
  ws.binaryType = 'arraybuffer';
  ws.onmessage = (e) => {
    const b = new Uint8Array(e.data);
    if (b[0] === 0x10) { r.ended = b[1]; r.text = new TextDecoder().decode(b.subarray(2)); }
  };
  ws.onclose = () => {
    if (r.ended !== null) sockets.forEach((s) => s.close());
    if (--open === 0) done(results);
  };
  sockets.push(ws);
}
"""


class ServerTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp(prefix="zel-server-")
        # A link in a course must not let a lesson reach outside it.
        os.symlink(ZELSERVE, os.path.join(make_course(cls.tmp), "LINKED.BIN"))
        cls.server = ZelServe(ZELSERVE, cls.tmp, ["--max-sessions", "2"])
        cls.browser = Browser()
        cls.browser.go(cls.server.url)

    @classmethod
    def tearDownClass(cls):
        cls.browser.quit()
        cls.server.stop()
        shutil.rmtree(cls.tmp, ignore_errors=True)

    def run_js(self, script, *args):
        self.browser.cmd("POST", "/timeouts", {"script": 60000})
        url = self.server.url.replace("http://", "ws://") + "session?course=course&lesson=ENDS"
        return self.browser.cmd("POST", "/execute/async", {"script": script, "args": [url, *args]})

    def test_a_bad_message_ends_only_its_own_session(self):
        cases = {
            "oversized": ([[0x81, 0, 0] + [65] * 200], "a message of 203 bytes"),
            "unknown kind": ([[0x42, 1, 2]], "a message of unknown kind 66"),
            "bad key lengths": ([[0x81, 0, 30, 65]], "a key message with a bad length"),
            "bad mouse action": ([[0x82, 7, 0, 0, 0, 0, 0, 0]], "an unknown mouse action"),
            "too many": ([[0x83, 1, 0, 1, 0]] * 2000, "too many messages"),
        }
        for what, (messages, reason) in cases.items():
            with self.subTest(what):
                bad, good = self.run_js(TWO_SESSIONS_JS, messages)
                self.assertEqual(bad["ended"], 3, bad)
                self.assertIn(reason, bad["text"])
                self.assertIn("ended: " + reason, self.server.stderr())
                # The other session went on: its lesson took the key and ended.
                self.assertGreater(good["regions"], 0, good)
                self.assertEqual((good["ended"], good["text"]), (0, "The lesson has ended."))

    def test_session_limit(self):
        results = self.run_js(MANY_SESSIONS_JS, 3)
        refused = [r for r in results if r["ended"] == 2]
        self.assertEqual(len(refused), 1, results)
        self.assertIn("All 2 places", refused[0]["text"])

    def test_busy_page_past_the_limit(self):
        self.browser.js("window.hold = [0, 1].map(() => new WebSocket(arguments[0]));",
                        self.server.url.replace("http://", "ws://") + "session?course=course&lesson=ENDS")
        try:
            wait_for(lambda: self.play_page()[0] == 503, "both places to be taken")
            self.assertIn("All 2 places for lessons are taken", self.play_page()[1])
        finally:
            self.browser.js("window.hold.forEach((s) => s.close());")
        wait_for(lambda: self.play_page()[0] == 200, "the places to be free again")

    def test_sessions_share_nothing(self):
        started = self.server.stderr().count("started (process")
        self.browser.js("window.pair = [0, 1].map(() => new WebSocket(arguments[0]));",
                        self.server.url.replace("http://", "ws://") + "session?course=course&lesson=ENDS")
        try:
            wait_for(lambda: self.server.stderr().count("started (process") >= started + 2, "two sessions")
            log = self.server.stderr().split("started (process ")[started + 1:]
            pids = [int(part.split(")")[0]) for part in log]
            folders = []
            for pid in pids:
                # Of the server's descriptors, zel has its own socket (3) and nothing else: no
                # other session's socket, no listening socket.
                fds = {int(fd): os.readlink(f"/proc/{pid}/fd/{fd}") for fd in os.listdir(f"/proc/{pid}/fd")}
                sockets = sorted(fd for fd, target in fds.items() if target.startswith("socket:"))
                self.assertEqual(sockets, [3], fds)
                folders.append(os.readlink(f"/proc/{pid}/cwd"))
            # Each in a copy of its own, not in the course folder.
            self.assertNotEqual(folders[0], folders[1])
            for folder in folders:
                self.assertNotEqual(os.path.realpath(folder), os.path.realpath(os.path.join(self.tmp, "course")))
                self.assertTrue(os.path.isfile(os.path.join(folder, "ENDS.ZEL")), folder)
                self.assertFalse(os.path.lexists(os.path.join(folder, "LINKED.BIN")), folder)
        finally:
            self.browser.js("window.pair.forEach((s) => s.close());")

    def play_page(self):
        try:
            with urllib.request.urlopen(self.server.url + "play.html?course=course&lesson=ENDS") as r:
                return r.status, r.read().decode()
        except urllib.error.HTTPError as e:
            return e.code, e.read().decode()

    def test_origin_is_checked(self):
        for origin, status in [("http://elsewhere.example", 403), (self.server.url.rstrip("/"), 101)]:
            with self.subTest(origin):
                host = self.server.url.split("/")[2]
                connection = http.client.HTTPConnection(host, timeout=10)
                connection.request("GET", "/session?course=course&lesson=ENDS", headers={
                    "Origin": origin, "Connection": "Upgrade", "Upgrade": "websocket",
                    "Sec-WebSocket-Version": "13", "Sec-WebSocket-Key": "dGhlIHNhbXBsZSBub25jZQ=="})
                self.assertEqual(connection.getresponse().status, status)
                connection.close()

    def test_a_killed_lesson_shows_the_end_screen(self):
        self.browser.go(self.server.url + "play.html?course=course&lesson=ENDS")
        wait_for(lambda: page_waits(self.browser) >= 1, "the lesson")
        log = self.server.stderr()
        os.kill(int(log[log.rindex("started (process ") + 17:].split(")")[0]), signal.SIGKILL)
        wait_for(lambda: self.browser.js("return !document.getElementById('end').hidden"), "the end screen")
        self.assertEqual(self.browser.js("return document.getElementById('end-text').textContent"),
                         "The lesson was stopped (signal 9).")
        self.assertTrue(self.browser.js("return document.getElementById('restart').offsetWidth > 0"))

    def test_closing_the_tab_ends_the_process(self):
        first = self.browser.cmd("GET", "/window")
        tab = self.browser.cmd("POST", "/window/new", {"type": "tab"})["handle"]
        self.browser.cmd("POST", "/window", {"handle": tab})
        self.browser.go(self.server.url + "play.html?course=course&lesson=ENDS")
        wait_for(lambda: page_waits(self.browser) >= 1, "the lesson")
        log = self.server.stderr()
        pid = int(log[log.rindex("started (process ") + 17:].split(")")[0])
        self.browser.cmd("DELETE", "/window")
        self.browser.cmd("POST", "/window", {"handle": first})

        def gone():
            try:
                os.kill(pid, 0)
                return False
            except ProcessLookupError:
                return True
        wait_for(gone, "the lesson's process to end", 5)

    def test_command_line(self):
        cases = [([], 2, "--lessons DIR is required"),
                 (["--lessons"], 2, "--lessons needs a value"),
                 (["--lessons", self.tmp, "--bogus"], 2, "unknown option"),
                 (["--lessons", self.tmp, "--listen", "localhost"], 2, "ADDRESS:PORT"),
                 (["--lessons", self.tmp, "--max-sessions", "0"], 2, "from 1 to 10000"),
                 (["--lessons", self.tmp, "--origin", "elsewhere"], 2, "http:// or https://"),
                 (["--lessons", os.path.join(self.tmp, "none")], 1, "is not a folder"),
                 (["--lessons", self.tmp, "--listen", "example.org:80"], 2, "not an address"),
                 (["--help"], 0, "")]
        for args, status, message in cases:
            with self.subTest(args):
                run = subprocess.run([ZELSERVE, *args], capture_output=True, text=True, timeout=30)
                self.assertEqual(run.returncode, status, run.stderr)
                self.assertIn(message, run.stderr)

    def test_unknown_lessons_and_files_are_not_served(self):
        for path in ["play.html/../../etc/passwd", "..%2Fserver", "session?course=course&lesson=..%2FDEMO",
                     "main.js?x", "nothing.js"]:
            with self.subTest(path):
                try:
                    with urllib.request.urlopen(self.server.url + path) as r:
                        status = r.status
                except urllib.error.HTTPError as e:
                    status = e.code
                self.assertEqual(status, 200 if path == "main.js?x" else 404)


if __name__ == "__main__":
    unittest.main()
