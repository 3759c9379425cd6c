#!/usr/bin/env python3
"""The page's figures in headless Chromium: the site's size, the load to
the first frame, the work per animation frame, emulated frames due against
those drawn, frames lost after a stall, and the audio's latency from the
mixer to the worklet's output; beside them the same frames run natively
(web_core_check) and under Node in the same minutes.
  bench/web/web_figures.py [BUILD_WEB_DIR]   (default build-web)"""
import gzip
import os
import statistics
import subprocess
import sys
import time
import urllib.parse

root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(root, "tests", "web"))
from cdp import Browser, Server  # noqa: E402

web = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "build-web"))
site = os.path.join(web, "site")


def typing(start, text):
    out = []
    for i, ch in enumerate(text):
        code = "Enter" if ch == "\n" else ("Digit" + ch if ch.isdigit() else "Key" + ch.upper())
        out += ["%d:%s+" % (start + 2 * i, code), "%d:%s-" % (start + 2 * i + 1, code)]
    return out


KEYS = ",".join(typing(10, "h") + typing(30, "11000\n") + ["g2:Escape+", "g3:Escape-"])

print("== site size")
raw = gz = 0
for name in sorted(os.listdir(site)):
    with open(os.path.join(site, name), "rb") as f:
        data = f.read()
    z = len(gzip.compress(data, 9))
    raw += len(data)
    gz += z
    print("  %-18s %9d raw %8d gzip -9" % (name, len(data), z))
print("  %-18s %9d raw %8d gzip -9 (budget 409600)" % ("all", raw, gz))

with Server(site) as server:
    print("== load to first frame (5 loads, fresh browser each)")
    loads = []
    for _ in range(5):
        with Browser() as b:
            b.navigate(server.url)
            b.wait_for("window.tdTest && tdTest.stats.firstFrame")
            t = b.eval("JSON.stringify([tdTest.stats.firstFrame, "
                       "performance.getEntriesByType('navigation')[0].loadEventEnd])")
            first, load = [float(v) for v in t.strip("[]").split(",")]
            loads.append((first, first - load))
    for first, after in loads:
        print("  first frame %.1f ms after navigation start, %.1f ms after the load event"
              % (first, after))

    print("== the scroller for 20 s (scripted keys, 48 kHz output)")
    with Browser(gestureless_audio=True) as b:
        b.navigate(server.url + "?keys=" + urllib.parse.quote(KEYS) + "&audiorate=48000")
        b.wait_for("window.tdTest && tdTest.stats.due > 100", timeout=30)
        b.eval("tdTest.stats.work.length = 0; tdTest.stats.present.length = 0; tdTest.stats.put = 0; tdTest.mark = [tdTest.stats.due, tdTest.stats.drawn, performance.now()]")
        levels = []
        for _ in range(40):
            time.sleep(0.5)
            s = b.eval("tdTest.audio.stats && tdTest.audio.stats.held")
            if s is not None:
                levels.append(s)
        r = b.eval("JSON.stringify({w: tdTest.stats.work, p: tdTest.stats.present, put: tdTest.stats.put, due: tdTest.stats.due, drawn: tdTest.stats.drawn, "
                   "lost: tdTest.stats.lost, mark: tdTest.mark, now: performance.now(), "
                   "base: tdTest.audio.context.baseLatency, out: tdTest.audio.context.outputLatency || 0, "
                   "rate: tdTest.audio.context.sampleRate, under: tdTest.audio.stats.underruns})")
        import json
        r = json.loads(r)
        w = sorted(r["w"])
        secs = (r["now"] - r["mark"][2]) / 1000
        due = r["due"] - r["mark"][0]
        drawn = r["drawn"] - r["mark"][1]
        print("  work per animation frame: median %.3f ms, p95 %.3f ms, max %.3f ms (%d frames)"
              % (statistics.median(w), w[int(len(w) * 0.95)], w[-1], len(w)))
        p = sorted(r["p"])
        print("  of it the scaled picture (drawImage): median %.3f ms, p95 %.3f ms"
              % (statistics.median(p), p[int(len(p) * 0.95)]))
        print("  of it the rows put into the frame (putImageData): %.3f ms an animation frame on average"
              % (r["put"] / max(len(w), 1)))
        print("  in %.1f s: %d emulated frames run (%.2f/s), %d drawn (%.2f/s), %d lost"
              % (secs, due, due / secs, drawn, drawn / secs, r["lost"]))
        held = statistics.median(levels) / r["rate"] * 1000 if levels else float("nan")
        print("  audio: worklet holds a median %.1f ms, base latency %.1f ms, output latency %.1f ms, "
              "%d underruns" % (held, r["base"] * 1000, r["out"] * 1000, r["under"]))

        print("== a 1 s stall of the page's thread")
        before = b.eval("JSON.stringify([tdTest.stats.due, tdTest.stats.lost])")
        b.eval("(() => { const t = performance.now(); while (performance.now() - t < 1000) {} })()")
        time.sleep(1.0)
        after = b.eval("JSON.stringify([tdTest.stats.due, tdTest.stats.lost])")
        d0, l0 = json.loads(before)
        d1, l1 = json.loads(after)
        print("  frames lost: %d (of about %.0f due in the stall); frames run in the second after: %d"
              % (l1 - l0, 70.086, d1 - d0))

print("== the same 1,400 frames natively and under Node (web_core_check, same keys, no output)")
mod = os.path.join(web, "native", "bin")
for name, cmd in (("native", [os.path.join(mod, "web_core_check")]),
                  ("node", ["node", "--no-experimental-fetch",
                            os.path.join(web, "wasm", "bin", "web_core_check.js")])):
    best = None
    for _ in range(3):
        t = time.perf_counter()
        subprocess.run(cmd + [KEYS, "1400", "48000", "-"], cwd=mod, check=True, stdout=subprocess.DEVNULL)
        dt = time.perf_counter() - t
        best = dt if best is None else min(best, dt)
    print("  %-6s %.3f s, %.3f ms a frame (best of 3)" % (name, best, best / 1400 * 1000))
