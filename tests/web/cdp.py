"""Headless Chromium driven over --remote-debugging-pipe, and a static
server for the site: started by the tests, stopped by their own process
ids, also when a test fails (use both as context managers)."""
import base64
import fcntl
import json
import os
import re
import shutil
import subprocess
import tempfile
import time


class Server:
    """python3 -m http.server on 127.0.0.1, a free port, serving `folder`."""

    def __init__(self, folder):
        self.proc = subprocess.Popen(
            ["python3", "-u", "-m", "http.server", "0", "--bind", "127.0.0.1", "--directory", folder],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        line = self.proc.stdout.readline()
        m = re.search(r"port (\d+)", line)
        if not m:
            self.close()
            raise RuntimeError("the server did not start: " + line)
        self.url = "http://127.0.0.1:%s/" % m.group(1)

    def close(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(5)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self.proc.stdout.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


def chromium_binary():
    for name in ("chromium", "chromium-browser", "google-chrome"):
        path = shutil.which(name)
        if path:
            return path
    raise RuntimeError("no Chromium found (scripts/setup-deps.sh --test installs it)")


class Browser:
    """One headless Chromium with one page, its own profile folder."""

    def __init__(self, extra_flags=(), gestureless_audio=False):
        """`gestureless_audio`: sound may start without a user gesture (for
        scripted runs, where no key is pressed)."""
        self.profile = tempfile.mkdtemp(prefix="td-chromium-")
        to_browser_r, to_browser_w = os.pipe()
        from_browser_r, from_browser_w = os.pipe()
        flags = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update", "--disable-sync",
                 "--user-data-dir=" + self.profile, "--remote-debugging-pipe",
                 "--window-size=1100,800"]
        if gestureless_audio:
            flags.append("--autoplay-policy=no-user-gesture-required")
        if os.geteuid() == 0:
            flags.append("--no-sandbox")  # Chromium refuses to run as root with its sandbox
        flags += list(extra_flags)
        # The pipe is fds 3 (commands in) and 4 (replies out) in the browser:
        # moved out of the way first, as either may already be 3 or 4, and
        # dup2 onto itself would keep it closed on exec.
        def fds():
            r = fcntl.fcntl(to_browser_r, fcntl.F_DUPFD, 10)
            w = fcntl.fcntl(from_browser_w, fcntl.F_DUPFD, 10)
            os.dup2(r, 3)
            os.dup2(w, 4)
        self.proc = subprocess.Popen([chromium_binary()] + flags + ["about:blank"],
                                     preexec_fn=fds, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL, close_fds=False)
        os.close(to_browser_r)
        os.close(from_browser_w)
        self.out = os.fdopen(to_browser_w, "wb", buffering=0)
        self.inp = os.fdopen(from_browser_r, "rb", buffering=0)
        self.buf = b""
        self.next_id = 0
        self.events = []
        try:
            targets = self.call("Target.getTargets")["targetInfos"]
            page = [t for t in targets if t["type"] == "page"][0]
            self.session = self.call("Target.attachToTarget", targetId=page["targetId"],
                                     flatten=True)["sessionId"]
            self.call("Page.enable", session=True)
            self.call("Runtime.enable", session=True)
        except Exception:
            self.close()
            raise

    def _read(self):
        while b"\0" not in self.buf:
            chunk = self.inp.read(1 << 20)
            if not chunk:
                raise RuntimeError("the browser closed its pipe")
            self.buf += chunk
        msg, self.buf = self.buf.split(b"\0", 1)
        return json.loads(msg)

    def call(self, method, session=False, **params):
        self.next_id += 1
        msg = {"id": self.next_id, "method": method, "params": params}
        if session:
            msg["sessionId"] = self.session
        self.out.write(json.dumps(msg).encode() + b"\0")
        while True:
            reply = self._read()
            if reply.get("id") == self.next_id:
                if "error" in reply:
                    raise RuntimeError("%s: %s" % (method, reply["error"]))
                return reply.get("result", {})
            self.events.append(reply)

    def navigate(self, url):
        self.call("Page.navigate", session=True, url=url)

    def eval(self, expression, await_promise=False):
        r = self.call("Runtime.evaluate", session=True, expression=expression,
                      returnByValue=True, awaitPromise=await_promise)
        if "exceptionDetails" in r:
            raise RuntimeError("in the page: %s" % r["exceptionDetails"])
        return r["result"].get("value")

    def wait_for(self, expression, timeout=20.0, what=None):
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            value = self.eval(expression)
            if value:
                return value
            time.sleep(0.05)
        raise AssertionError("timed out waiting for " + (what or expression))

    def key(self, code, down, key=None, text=None, modifiers=0):
        """A key event as the keyboard sends it: `code` its place, `key` its meaning."""
        params = {"type": ("keyDown" if text else "rawKeyDown") if down else "keyUp",
                  "code": code, "key": key or code, "modifiers": modifiers}
        if down and text:
            params["text"] = text
        self.call("Input.dispatchKeyEvent", session=True, **params)

    def screenshot(self, path):
        data = self.call("Page.captureScreenshot", session=True, format="png")["data"]
        with open(path, "wb") as f:
            f.write(base64.b64decode(data))

    def close(self):
        for f in (self.out, self.inp):
            try:
                f.close()
            except OSError:
                pass
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        shutil.rmtree(self.profile, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
