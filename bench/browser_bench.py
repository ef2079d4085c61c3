"""The lesson page on loopback: how long a key press takes to reach the canvas, and how
many bytes a typed character and a full graphics screen cost on the wire; and the CPU an
idle session uses. Prints each figure beside its goal.

Usage: bench/browser_bench.py BUILD_DIR"""

import os
import shutil
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "browser"))
from harness import Browser, ZelServe, wait_for  # noqa: E402

TYPED = 60          # characters typed, one at a time
IDLE_S = 3.0        # how long the idle session is watched

LESSONS = {
    "TYPING": "@BEG\nType anything:\n@READ (*> *)\n@RIGHT (*x*)\nYes.\n@END\n.PAU\n",
    "FULL12": ".SCR 12\n.CIR CENTER=(320,240) RADIUS=200 COLOR=12\n.PAI CENTER=(320,240) COLOR=3 BOUND=12\n"
              ".DRA (*BM100,100 C14 R440 D280 L440 U280*)\n.LIN (0,0)-(639,479)\nA full screen.\n.PAU\n",
    "PICTURE": ".SCR 9\n.PCX HOUSE 200,70\n.PAU\n",
}


def ws_bytes(stats_before, stats_after):
    """Payload and WebSocket frame headers (2 bytes, 4 past 125 bytes of payload) received."""
    payload = stats_after["bytes"] - stats_before["bytes"]
    messages = stats_after["messages"] - stats_before["messages"]
    return payload + 2 * messages


def cpu_ticks(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])


def percentile(values, p):
    values = sorted(values)
    return values[min(len(values) - 1, int(round(p / 100 * (len(values) - 1))))]


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
    tmp = tempfile.mkdtemp(prefix="zel-bench-")
    course = os.path.join(tmp, "course")
    os.makedirs(course)
    for name, text in LESSONS.items():
        with open(os.path.join(course, name + ".ZEL"), "w") as f:
            f.write(text)
    shutil.copy(os.path.join(HERE, "..", "examples", "demo", "HOUSE.PCX"), course)
    server = ZelServe(os.path.join(build, "zelserve"), tmp)
    browser = Browser()
    stats = lambda: browser.js("return window.zelStats")  # noqa: E731
    try:
        browser.go(server.url + "play.html?course=course&lesson=TYPING")
        wait_for(lambda: stats()["waits"] >= 1, "the lesson")
        # Idle: the lesson waits for a key; neither zel nor zelserve should run.
        log = server.stderr()
        zel_pid = int(log[log.rindex("started (process ") + 17:].split(")")[0])
        browser.cdp("Performance.enable", {})
        page_task_s = lambda: next(m["value"] for m in browser.cdp("Performance.getMetrics", {})["metrics"]  # noqa: E731
                                   if m["name"] == "TaskDuration")
        before = (cpu_ticks(zel_pid), cpu_ticks(server.proc.pid), page_task_s())
        time.sleep(IDLE_S)
        idle = (cpu_ticks(zel_pid) - before[0], cpu_ticks(server.proc.pid) - before[1],
                (page_task_s() - before[2]) * 1000)

        first = stats()
        for i in range(TYPED):
            paints = stats()["paints"]
            browser.keys("abcdefghij"[i % 10])
            wait_for(lambda: stats()["paints"] > paints, "the typed character on the canvas")
        last = stats()
        latencies = last["keyToPaint"][-TYPED:]
        per_char = ws_bytes(first, last) / TYPED

        full = {}
        for name in ["FULL12", "PICTURE"]:
            browser.go(server.url + f"play.html?course=course&lesson={name}")
            wait_for(lambda: stats()["waits"] >= 1, name)
            s = stats()
            full[name] = s["bytes"] + 2 * s["messages"]
    finally:
        browser.quit()
        server.stop()
        shutil.rmtree(tmp, ignore_errors=True)

    p95 = percentile(latencies, 95)
    print(f"browser: key to canvas p95        {p95:7.1f} ms   (goal <= 30 ms; ratio {p95 / 30:.2f}; "
          f"median {percentile(latencies, 50):.1f} ms, {TYPED} keys)")
    print(f"browser: bytes per typed character {per_char:7.0f}      (goal <= 512; ratio {per_char / 512:.2f})")
    for name, label in [("FULL12", "mode 12 drawing"), ("PICTURE", "mode 9 PCX picture")]:
        kb = full[name] / 1024
        print(f"browser: full screen, {label:18s} {kb:5.1f} KB (goal <= 40 KB; ratio {kb / 40:.2f}; whole session so far)")
    print(f"browser: idle session CPU over {IDLE_S:.0f} s    zel {idle[0]} ticks, zelserve {idle[1]} ticks (goal 0); "
          f"the page's main thread {idle[2]:.1f} ms (the cursor blinking)")


if __name__ == "__main__":
    main()
