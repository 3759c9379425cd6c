#!/usr/bin/env python3
"""The page in headless Chromium, driven by keys as a visitor types them:
the dialogue on the text screen (read back from the canvas and compared
with what the terminal dialogue writes), the title, Esc held and released,
the scroller, Esc, the text screen at the end and the run again; a
scripted run's canvas against the native renderer's frame; the music
flowing and an offline render of the worklet against the native mixer;
bad input as natively.
  tests/web/browser_test.py BUILD_WEB_DIR NATIVE_BIN_DIR
NATIVE_BIN_DIR holds talldrifter-render and ZEPSND.MOD (a native build's bin/)."""
import base64
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.parse
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from cdp import Browser, Server  # noqa: E402

WEB = NATIVE = None


def check_tool():
    return os.path.join(WEB, "native", "bin", "web_core_check")


# --- the text screen, read from the canvas --------------------------------

_font = None


def font():
    """The card's glyphs (9 dots x 16 lines), from the native build."""
    global _font
    if _font is None:
        out = subprocess.run([check_tool(), "font"], check=True, capture_output=True, text=True)
        _font = {}
        for code, line in enumerate(out.stdout.splitlines()):
            rows = tuple(int(v, 16) for v in line.split())
            if 0x20 <= code < 0x7F:
                _font.setdefault(rows, chr(code))
    return _font


def read_text_screen(frame):
    """The 80 x 25 cells of a text-mode frame as lines, trailing blanks cut;
    a cell matching no printable glyph (the cursor) reads as a blank."""
    w, h, rgba = frame["width"], frame["height"], base64.b64decode(frame["rgba"])
    assert w == 738 and h == 414, (w, h)
    glyphs = font()
    lines = []
    for row in range(25):
        text = ""
        for col in range(80):
            x0, y0 = 9 + col * 9, 8 + row * 16
            bg = rgba[(y0 * w + x0) * 4:(y0 * w + x0) * 4 + 3]
            bits = []
            for y in range(16):
                v = 0
                for x in range(9):
                    at = ((y0 + y) * w + x0 + x) * 4
                    v = v << 1 | (rgba[at:at + 3] != bg)
                bits.append(v)
            text += glyphs.get(tuple(bits), " ")
        lines.append(text.rstrip())
    while lines and not lines[-1]:
        lines.pop()
    return lines


def terminal_lines(data):
    """What a terminal shows of `data`: CR to the line's start, LF down."""
    lines, col = [""], 0
    for ch in data:
        if ch == "\r":
            col = 0
        elif ch == "\n":
            lines.append("")
            col = 0
        else:
            line = lines[-1].ljust(col)
            lines[-1] = line[:col] + ch + line[col + 1:]
            col += 1
    lines = [l.rstrip() for l in lines]
    while lines and not lines[-1]:
        lines.pop()
    return lines


def native_dialogue(device, rates):
    """The terminal dialogue's bytes for these answers (talldrifter-render)."""
    out = tempfile.mkdtemp(prefix="td-render-")
    try:
        subprocess.run([os.path.join(NATIVE, "talldrifter-render"), "--out", out, "--force",
                        "--device", device, "--rate", rates, "--frames", "2", "--png-every", "0"],
                       cwd=NATIVE, check=True, capture_output=True)
        with open(os.path.join(out, "console.txt"), encoding="latin-1", newline="") as f:
            return f.read()
    finally:
        shutil.rmtree(out, ignore_errors=True)


# --- PNG files of the native renderer -------------------------------------

def read_png(path):
    """RGB rows of an 8-bit truecolour or palette PNG, as bytes of RGB."""
    with open(path, "rb") as f:
        data = f.read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    at, idat, plte = 8, b"", None
    while at < len(data):
        n, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + n]
        if kind == b"IHDR":
            w, h, depth, ctype = struct.unpack(">IIBB", body[:10])
        elif kind == b"PLTE":
            plte = body
        elif kind == b"IDAT":
            idat += body
        at += 12 + n
    assert depth == 8 and ctype in (2, 3, 6), (depth, ctype)
    bpp = {2: 3, 3: 1, 6: 4}[ctype]
    raw = zlib.decompress(idat)
    stride = w * bpp
    prev = bytearray(stride)
    out = bytearray()
    for y in range(h):
        f = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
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
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        prev = line
        for x in range(w):
            if ctype == 3:
                out += plte[line[x] * 3:line[x] * 3 + 3]
            else:
                out += line[x * bpp:x * bpp + 3]
    return w, h, bytes(out)


# --- keys -------------------------------------------------------------------

def type_text(browser, text, pause=0.04):
    for ch in text:
        if ch == "\n":
            code, key, t = "Enter", "Enter", "\r"
        elif ch.isdigit():
            code, key, t = "Digit" + ch, ch, ch
        else:
            code, key, t = "Key" + ch.upper(), ch, ch
        browser.key(code, True, key, t)
        browser.key(code, False, key)
        time.sleep(pause)


def script_typing(start, text):
    """A key script typing `text` from run frame `start`, two frames a key."""
    out = []
    for i, ch in enumerate(text):
        code = "Enter" if ch == "\n" else ("Digit" + ch if ch.isdigit() else "Key" + ch.upper())
        out += ["%d:%s+" % (start + 2 * i, code), "%d:%s-" % (start + 2 * i + 1, code)]
    return out


def frame(browser):
    return browser.eval("tdTest.frame()")


def wait_text(browser, wanted, timeout=20):
    """Until a line of the text screen contains `wanted`; the screen's lines."""
    end = time.monotonic() + timeout
    lines = []
    while time.monotonic() < end:
        f = frame(browser)
        if f["width"] == 738:
            lines = read_text_screen(f)
            if any(wanted in l for l in lines):
                return lines
        time.sleep(0.1)
    raise AssertionError("no %r on the text screen; it shows:\n%s" % (wanted, "\n".join(lines)))


def moving_pixels(a, b):
    """Pixels that differ between two mode 13h frames where neither is its
    frame's commonest colour (the background, which the title pulses)."""
    ra, rb = base64.b64decode(a["rgba"]), base64.b64decode(b["rgba"])
    pa = [ra[i:i + 4] for i in range(0, len(ra), 4)]
    pb = [rb[i:i + 4] for i in range(0, len(rb), 4)]
    bga = max(set(pa), key=pa.count)
    bgb = max(set(pb), key=pb.count)
    return sum(1 for x, y in zip(pa, pb) if x != y and x != bga and y != bgb)


class Page(unittest.TestCase):
    site = None

    def open(self, query="", site=None):
        server = Server(site or self.site)
        self.addCleanup(server.close)
        # A scripted run presses no key: its sound may start without one.
        browser = Browser(gestureless_audio="keys=" in query)
        self.addCleanup(browser.close)
        browser.navigate(server.url + query)
        browser.wait_for("window.tdTest && tdTest.stats.firstFrame", what="the first frame")
        return browser

    @classmethod
    def setUpClass(cls):
        cls.site = os.path.join(WEB, "site")

    def test_a_visitor_watches_the_demo_from_the_dialogue_to_the_end(self):
        b = self.open()
        wait_text(b, "Select an output device")
        type_text(b, "x")  # no device of that key: ignored, as natively
        type_text(b, "h")
        wait_text(b, "Mix-Rate")
        type_text(b, "4999\n")  # refused and asked again
        time.sleep(0.3)
        type_text(b, "11000")
        lines = wait_text(b, "11000")
        expected = terminal_lines(native_dialogue("h", "4999\n11000"))
        self.assertEqual(lines, expected[:len(lines)])
        self.assertGreaterEqual(len(lines), len(expected) - 1)
        type_text(b, "\n")
        b.wait_for("tdTest.frame().width == 328", what="mode 13h")
        # The music flows from the device key's gesture on.
        b.wait_for("tdTest.audio.stats && tdTest.audio.stats.played > 4096", what="samples played")
        played = b.eval("tdTest.audio.stats.played")
        time.sleep(0.6)
        self.assertGreater(b.eval("tdTest.audio.stats.played"), played)
        # The title holds while Esc is down, and gives way when it is released.
        b.key("Escape", True)
        time.sleep(0.8)
        f1 = frame(b)
        time.sleep(0.3)
        self.assertLess(moving_pixels(f1, frame(b)), 50, "the title moved with Esc held")
        b.key("Escape", False)
        time.sleep(1.0)
        s1 = frame(b)
        time.sleep(0.3)
        self.assertGreater(moving_pixels(s1, frame(b)), 2000, "no scroller after Esc")
        # Held for a moment: port 0x60 shows only the last scan code of a frame.
        b.key("Escape", True)
        time.sleep(0.15)
        b.key("Escape", False)
        b.wait_for("tdTest.frame().width == 738", what="the text screen at the end")
        b.wait_for("document.getElementById('note').textContent.includes('ended')",
                   what="the end's note")
        b.eval("document.getElementById('again').click()")
        wait_text(b, "Select an output device")

    def test_a_key_held_when_the_page_loses_the_focus_is_released(self):
        b = self.open()
        wait_text(b, "Select an output device")
        type_text(b, "p")  # no sound: no gesture needed
        b.wait_for("tdTest.frame().width == 328", what="mode 13h")
        time.sleep(0.3)
        b.key("Escape", True)
        time.sleep(0.3)
        t1 = frame(b)
        time.sleep(0.3)
        self.assertLess(moving_pixels(t1, frame(b)), 50, "the title moved with Esc held")
        # Its release goes elsewhere; the program sees it at the blur.
        b.eval("window.dispatchEvent(new Event('blur'))")
        time.sleep(1.0)
        s1 = frame(b)
        time.sleep(0.3)
        self.assertGreater(moving_pixels(s1, frame(b)), 2000, "the title still waits for Esc's release")
        self.assertIsNone(b.eval("tdTest.audio.context && tdTest.audio.context.state"),
                          "an audio output opened without a device")

    def test_fullscreen_by_the_button_and_back_by_alt_enter(self):
        b = self.open()
        b.call("Runtime.evaluate", session=True, userGesture=True,
               expression="document.getElementById('fullscreen').click()")
        b.wait_for("document.fullscreenElement !== null", what="fullscreen")
        b.key("AltLeft", True, "Alt", modifiers=1)
        b.key("Enter", True, "Enter", "\r", modifiers=1)
        b.key("Enter", False, "Enter", modifiers=1)
        b.key("AltLeft", False, "Alt")
        b.wait_for("document.fullscreenElement === null", what="the page back from fullscreen")
        # Alt+Enter is the page's: the device menu saw no Enter, and still waits.
        wait_text(b, "Select an output device")

    def test_a_scripted_frame_equals_the_native_renderers(self):
        held = 900  # in the scroller's second pass
        keys = ",".join(script_typing(10, "h") + script_typing(30, "11000\n") +
                        ["g2:Escape+", "g3:Escape-"])
        b = self.open("?keys=%s&clock=12:34:56.78&hold=%d" % (urllib.parse.quote(keys), held))
        b.wait_for("tdTest.stats.held", timeout=40, what="the held frame")
        f = frame(b)
        out = tempfile.mkdtemp(prefix="td-render-")
        self.addCleanup(shutil.rmtree, out, True)
        subprocess.run([os.path.join(NATIVE, "talldrifter-render"), "--out", out, "--force",
                        "--device", "h", "--rate", "11000", "--clock", "12:34:56.78",
                        "--keys", "2:esc-down,3:esc-up", "--frames", str(held + 1),
                        "--png-every", str(held)], cwd=NATIVE, check=True, capture_output=True)
        w, h, rgb = read_png(os.path.join(out, "%06d.png" % held))
        self.assertEqual((w, h), (320, 400))  # the renderer writes the picture without its border
        self.assertEqual((f["width"], f["height"]), (328, 414))
        rgba = base64.b64decode(f["rgba"])
        page_rgb = bytearray()
        for y in range(8, 8 + 400):
            row = rgba[(y * 328 + 4) * 4:(y * 328 + 4 + 320) * 4]
            page_rgb += bytes(v for i, v in enumerate(row) if i % 4 != 3)
        differing = sum(1 for i in range(0, len(rgb), 3) if rgb[i:i + 3] != page_rgb[i:i + 3])
        self.assertEqual(differing, 0, "pixels differ from the renderer's frame %d" % held)

    def offline_render_equals_native(self, rate):
        held = 200
        keys = ",".join(script_typing(10, "h") + script_typing(30, "11000\n") +
                        ["g2:Escape+", "g3:Escape-"])
        b = self.open("?keys=%s&clock=12:00:00.00&hold=%d&tap=1&audiorate=%d"
                      % (urllib.parse.quote(keys), held, rate))
        b.wait_for("tdTest.stats.held", timeout=40, what="the held frame")
        rendered = b.eval("""(async () => {
          const chunks = tdTest.audio.tap;
          const n = chunks.reduce((s, c) => s + c.length, 0);
          const f = new Float32Array(n);
          let at = 0;
          for (const c of chunks) { for (let i = 0; i < c.length; i++) f[at + i] = c[i] / 32768; at += c.length; }
          const ctx = new OfflineAudioContext(1, n, %d);
          await ctx.audioWorklet.addModule('worklet.js');
          const node = new AudioWorkletNode(ctx, 'talldrifter-fifo',
              {numberOfInputs: 0, outputChannelCount: [1], processorOptions: {samples: f}});
          node.connect(ctx.destination);
          const out = (await ctx.startRendering()).getChannelData(0);
          const bytes = new Uint8Array(n * 2);
          for (let i = 0; i < n; i++) {
            const v = Math.round(out[i] * 32768) & 0xffff;
            bytes[2 * i] = v & 255; bytes[2 * i + 1] = v >> 8;
          }
          let s = '';
          for (let i = 0; i < bytes.length; i += 32768) s += String.fromCharCode.apply(null, bytes.subarray(i, i + 32768));
          return btoa(s);
        })()""" % rate, await_promise=True)
        page = base64.b64decode(rendered)
        work = tempfile.mkdtemp(prefix="td-mix-")
        self.addCleanup(shutil.rmtree, work, True)
        shutil.copy(os.path.join(NATIVE, "ZEPSND.MOD"), work)
        subprocess.run([check_tool(), keys, "2000", str(rate), os.path.join(work, "native.raw")],
                       cwd=work, check=True, capture_output=True)
        with open(os.path.join(work, "native.raw"), "rb") as f:
            native = f.read()
        self.assertGreater(len(page), rate // 70 * 100 * 2)
        self.assertTrue(any(page), "only silence")
        self.assertEqual(page, native[:len(page)])

    def test_an_offline_render_of_the_worklet_equals_the_native_mixer_at_11000(self):
        self.offline_render_equals_native(11000)

    def test_an_offline_render_of_the_worklet_equals_the_native_mixer_at_48000(self):
        self.offline_render_equals_native(48000)

    def test_a_missing_or_broken_module_is_not_a_mod_and_waits_for_a_key(self):
        for broken in (None, b"M.K." * 100):
            with self.subTest(module="missing" if broken is None else "broken"):
                site = tempfile.mkdtemp(prefix="td-site-")
                self.addCleanup(shutil.rmtree, site, True)
                for name in os.listdir(self.site):
                    if name != "ZEPSND.MOD":
                        shutil.copy(os.path.join(self.site, name), site)
                if broken is not None:
                    with open(os.path.join(site, "ZEPSND.MOD"), "wb") as f:
                        f.write(broken)
                b = self.open(site=site)
                wait_text(b, "Select an output device")
                type_text(b, "h")
                wait_text(b, "Mix-Rate")
                type_text(b, "11000\n")
                wait_text(b, "Not a mod")
                time.sleep(0.5)
                self.assertTrue(b.eval("tdTest.running()"), "ended without a key")
                type_text(b, "q")
                b.wait_for("!tdTest.running()", what="the end after a key")


if __name__ == "__main__":
    WEB = os.path.abspath(sys.argv[1])
    NATIVE = os.path.abspath(sys.argv[2])
    unittest.main(argv=[sys.argv[0], "-v"] + sys.argv[3:])
