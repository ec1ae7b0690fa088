#!/usr/bin/env python3
"""Streaming a long answer into the conversation view, three ways in one run: the real program
with its block-by-block Markdown renderer, the same program with a naive full re-render on every
token (the page opened with ?markdown=full), and the peer, Chromium showing the same built page
through bench/peer/bridge_shim.mjs.

The substitute service streams a ~20,000-character answer ("#longa") at 100 tokens per second
into the conversation view. For each this prints

  longest frame gap   the longest time between two animation frames while the answer streams
  gaps > 50 ms        how many of those frames came more than 50 ms after the one before, and
                      beside it how many came later than two frames at 60 Hz (33 ms): the longest
                      gap is one frame of thousands and moves by tens of ms from run to run
  lag                 from the service writing the answer's last piece to the page painting it
  page process CPU    CPU time of the process that runs the page (WebKit's web process,
                      Chromium's renderer) while the answer streams, and its share of the wall time;
                      below it the threads that spent the most of it (the page's own is "main");
                      then the same figures from a second stream on each side whose probe asks
                      for no animation frame (S1 is that one: see PROBE)
  shell CPU           the program's own process (the shell that reads the stream and pushes it
                      into the page) over the same time, as a share of one core; the peer's
                      counterpart is its browser process

The service's last write is timed by a loopback relay in front of the service (the moment the
stream's last bytes pass through it); the paint is the first animation frame whose page shows
the finished answer. Both use this machine's wall clock.

usage: bench/markdown_stream.py [--cap SECONDS]
       (needs a build in build/ or VELUNOR_BUILD_DIR, and bench/install's peer; runs its own Xvfb desktop)
"""
import argparse
import json
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time
import urllib.request

HERE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.environ.get("VELUNOR_BUILD_DIR", os.path.join(HERE, "build"))
PROGRAM = os.path.join(BUILD, "src/app/velunor-desktop")
SERVICE = os.path.join(BUILD, "devservice/velunor-devservice")
SHIM = os.path.join(HERE, "bench/peer/bridge_shim.mjs")
RATE = 100
QUESTION = "Quero um guia completo de planejamento de projetos #longa"


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Relay:
    """Forwards loopback TCP connections to the service and remembers, for the connection that
    carries a chat message, when the last byte of the service's answer to it went through."""

    def __init__(self, upstream_port):
        self.upstream = upstream_port
        self.server = socket.socket()
        self.server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.server.bind(("127.0.0.1", 0))
        self.server.listen(16)
        self.port = self.server.getsockname()[1]
        self.lock = threading.Lock()
        self.stream_end = None  # wall time of the last byte answering the latest chat message
        self.streaming = {}  # connection -> True while its current request is a chat message
        # one conversation fetched (GET /app/conversations/N): [request seen, last byte of the answer]
        self.fetched = {}  # connection -> that pair while its current request is one
        self.fetches = []
        threading.Thread(target=self.accept, daemon=True).start()

    def accept(self):
        while True:
            client, _ = self.server.accept()
            upstream = socket.create_connection(("127.0.0.1", self.upstream))
            for a, b, up in ((client, upstream, True), (upstream, client, False)):
                threading.Thread(target=self.pump, args=(a, b, up, client), daemon=True).start()

    def pump(self, source, target, up, key):
        try:
            while data := source.recv(65536):
                now = time.time()
                with self.lock:
                    line = data.split(b"\r\n", 1)[0]
                    if up and line.split(b" ", 1)[0] in (b"GET", b"POST", b"PUT", b"PATCH", b"DELETE"):
                        # a new request on this connection (its body may follow in later pieces)
                        self.streaming[key] = line.startswith(b"POST ") and b"/messages" in line
                        path = line.split(b" ")[1] if line.count(b" ") >= 2 else b""
                        self.fetched.pop(key, None)
                        if line.startswith(b"GET ") and path.rsplit(b"/", 1)[-1].isdigit() \
                                and path.startswith(b"/app/conversations/"):
                            self.fetched[key] = [now, now]
                            self.fetches.append(self.fetched[key])
                    elif not up and self.streaming.get(key):
                        self.stream_end = now
                    elif not up and key in self.fetched:
                        self.fetched[key][1] = now
                target.sendall(data)
        except OSError:
            pass
        finally:
            for s in (source, target):
                try:
                    s.shutdown(socket.SHUT_RDWR)
                except OSError:
                    pass


class Driver:
    """A WebDriver session: WebKitWebDriver starting the program, or chromedriver starting
    Chromium on the page the shim serves."""

    def __init__(self, command, capabilities):
        self.port = free_port()
        self.process = subprocess.Popen([*command, f"--port={self.port}"], stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        for _ in range(200):
            try:
                self.call("GET", "/status")
                break
            except OSError:
                time.sleep(0.05)
        self.session = self.call("POST", "/session", {"capabilities": {"alwaysMatch": capabilities}})["sessionId"]

    def call(self, method, path, body=None):
        data = None if method in ("GET", "DELETE") else json.dumps(body or {}).encode()
        request = urllib.request.Request(f"http://127.0.0.1:{self.port}{path}", data=data, method=method,
                                         headers={"Content-Type": "application/json"})
        with urllib.request.urlopen(request, timeout=600) as answer:
            return json.loads(answer.read()).get("value")

    def s(self, method, path, body=None):
        return self.call(method, f"/session/{self.session}{path}", body)

    def execute(self, script, *args):
        return self.s("POST", "/execute/sync", {"script": script, "args": list(args)})

    def execute_async(self, script, *args):
        return self.s("POST", "/execute/async", {"script": script, "args": list(args)})

    def element(self, xpath, wait=10.0):
        end = time.time() + wait
        while time.time() < end:
            found = self.s("POST", "/elements", {"using": "xpath", "value": xpath})
            if found:
                return next(iter(found[0].values()))
            time.sleep(0.05)
        raise RuntimeError(f"no element {xpath}")

    def click(self, xpath):
        self.s("POST", f"/element/{self.element(xpath)}/click")

    def keys(self, xpath, text):
        self.s("POST", f"/element/{self.element(xpath)}/value", {"text": text})

    def quit(self):
        # The program may still be busy catching up; end it and its web processes outright.
        for pid in reversed(descendants(self.process.pid)):
            try:
                os.kill(pid, 9)
            except OSError:
                pass
        self.process.terminate()
        self.process.wait()


def descendants(pid):
    children = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/stat") as f:
                    fields = f.read().rsplit(")", 1)[1].split()
                children.setdefault(int(fields[1]), []).append(int(entry))
            except OSError:
                pass
    found, todo = [], [pid]
    while todo:
        for child in children.get(todo.pop(), []):
            found.append(child)
            todo.append(child)
    return found


def shell_seconds(root):
    """CPU seconds, all threads, of the process that hosts the page: the program itself, or
    Chromium's browser process (the one without --type=)."""
    total = 0
    for pid in descendants(root):
        try:
            with open(f"/proc/{pid}/stat") as f:
                comm, rest = f.read().split("(", 1)[1].rsplit(")", 1)
            with open(f"/proc/{pid}/cmdline", "rb") as f:
                command = f.read()
            if comm == "velunor-desktop" or (comm.startswith("chromium") and b"--type=" not in command):
                fields = rest.split()
                total += int(fields[11]) + int(fields[12])
        except OSError:
            pass
    return total / os.sysconf("SC_CLK_TCK")


def page_threads(root):
    """CPU clock ticks, by thread name, of the processes under `root` that run pages: WebKit's web
    processes, Chromium's renderers. The page's own thread is named "main"."""
    ticks = {}
    for pid in descendants(root):
        try:
            with open(f"/proc/{pid}/stat") as f:
                comm = f.read().split("(", 1)[1].rsplit(")", 1)[0]
            with open(f"/proc/{pid}/cmdline", "rb") as f:
                renderer = b"--type=renderer" in f.read()
            if not (comm.startswith("WebKitWebProces") or renderer):
                continue
            threads = os.listdir(f"/proc/{pid}/task")
        except OSError:
            continue
        for tid in threads:
            try:
                with open(f"/proc/{pid}/task/{tid}/stat") as f:
                    name, rest = f.read().split("(", 1)[1].rsplit(")", 1)
            except OSError:  # the thread ended
                continue
            fields = rest.split()
            name = "main" if tid == str(pid) else name
            ticks[name] = ticks.get(name, 0) + int(fields[11]) + int(fields[12])  # utime, stime
    return ticks


def busiest_threads(before, after, count=5):
    """The threads that spent the most CPU between two `page_threads` readings, in seconds. A
    thread that ended in between is missed; one that started counts from zero."""
    spent = {name: (after[name] - before.get(name, 0)) / os.sysconf("SC_CLK_TCK") for name in after}
    return sorted(((s, name) for name, s in spent.items() if s > 0), reverse=True)[:count]


# With `frames` false the probe looks for the finished answer ten times a second and asks for no
# animation frame: a page shows a streamed answer in the frames its changes cause, and a probe
# that asks for every frame makes the engine run one sixty times a second besides, whose cost
# grows with how often the page's thread is free to take it.
PROBE = """
const b = window.__bench = {maxGap: 0, slow: 0, late: 0, frames: 0, paint: 0, started: 0};
const next = (f) => (b.everyFrame ? requestAnimationFrame(f) : setTimeout(f, 100));
const idle = () => [...document.querySelectorAll('button')].some((x) => x.textContent === 'Enviar');
let prev = 0;
function frame() {
  const now = performance.now();
  if (b.started && prev) {
    b.maxGap = Math.max(b.maxGap, now - prev);
    b.frames++;
    if (now - prev > 50) b.slow++;
    if (now - prev > 33.4) b.late++;
  }
  prev = now;
  // the answer to this question: one more than the conversation held at the start, showing its
  // final render (its renderer waits on nothing)
  const answers = document.querySelectorAll('[data-testid=answer]');
  const answer = answers.length > b.before && answers[answers.length - 1].querySelector('.prose-v');
  const final = answer && !answers[answers.length - 1].querySelector('[data-answer-pending]');
  if (b.started && final && idle()) { b.paint = Date.now(); return; }
  next(frame);
}
b.start = (everyFrame) => {
  b.before = document.querySelectorAll('[data-testid=answer]').length;
  b.everyFrame = everyFrame; b.started = Date.now(); prev = 0; next(frame);
};
"""


def run(driver, relay, url, cap, before=None, frames=True):
    """Streams the long answer into a new conversation, or into the one `before(driver)` opens.
    Without `frames`, only the CPU figures and the end are measured (see PROBE)."""
    driver.s("POST", "/url", {"url": url})
    driver.click("//nav//button[@aria-label='Chat']")
    driver.element("//textarea[@aria-label='Mensagem']")
    if before:
        before(driver)
    driver.execute(PROBE)
    driver.keys("//textarea[@aria-label='Mensagem']", QUESTION)
    relay.stream_end = None
    threads0 = page_threads(driver.process.pid)
    shell0 = shell_seconds(driver.process.pid)
    driver.execute(f"window.__bench.start({'true' if frames else 'false'});")
    driver.keys("//textarea[@aria-label='Mensagem']", "\ue007")
    wall0 = time.time()
    # A page that cannot keep up answers scripts only after its backlog, so it is watched from a
    # thread and given up on after `cap` seconds.
    finished, seen = threading.Event(), {}

    def watch():
        while True:
            try:
                state = driver.execute("return window.__bench;")
            except OSError:  # the session ended: the run was given up on
                return
            if state["paint"]:
                seen.update(state)
                finished.set()
                return
            time.sleep(0.5)

    threading.Thread(target=watch, daemon=True).start()
    done = finished.wait(cap)
    wall = time.time() - wall0
    threads1 = page_threads(driver.process.pid)
    busy = (sum(threads1.values()) - sum(threads0.values())) / os.sysconf("SC_CLK_TCK")
    shell = shell_seconds(driver.process.pid) - shell0
    spent = {"busy": busy, "shell": shell, "wall": wall, "threads": busiest_threads(threads0, threads1)}
    if not done or not frames:
        return {"lag": None, "gap": None, "slow": None, "late": None, "frames": None, **spent}
    return {"lag": seen["paint"] / 1000 - relay.stream_end, "gap": seen["maxGap"], "slow": seen["slow"],
            "late": seen["late"], "frames": seen["frames"], **spent}


def sign_in(driver, base):
    invoke = "const [c, a, done] = arguments; window.__VELUNOR__.invoke(c, a).then(done, done);"
    if base:
        driver.execute_async(invoke, "set_base", {"base": base})
    driver.execute_async(invoke, "login", {"email": "demo@velunor.com.br", "password": "velunor-demo"})


def with_program(relay, work):
    """Starts the program signed in to the service behind `relay`, and gives `work` its driver on
    the main window and the page's address."""
    driver = Driver(["WebKitWebDriver"], {"webkitgtk:browserOptions": {"binary": PROGRAM, "args": ["--automation"]}})
    try:
        for handle in driver.s("GET", "/window/handles"):
            driver.s("POST", "/window", {"handle": handle})
            if driver.execute("return window.__VELUNOR__ && window.__VELUNOR__.label;") == "main":
                break
        sign_in(driver, f"http://127.0.0.1:{relay.port}")
        return work(driver, "velunor://localhost/")
    finally:
        driver.quit()


def with_peer(relay, profile, work):
    """The same for the peer: Chromium with its profile in `profile`, showing the built page
    through the shim."""
    shim = subprocess.Popen(["node", SHIM, os.path.join(HERE, "ui/dist"), f"http://127.0.0.1:{relay.port}"],
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    try:
        port = int(shim.stdout.readline().split()[1])
        args = ["--no-sandbox", "--disable-gpu", "--no-first-run", "--disable-background-networking",
                "--disable-component-update", "--disable-sync", "--disable-features=Translate", "--lang=pt-BR",
                f"--user-data-dir={profile}", "--window-size=1120,720"]
        driver = Driver(["chromedriver"], {"goog:chromeOptions": {"binary": shutil.which("chromium"), "args": args}})
        try:
            page = f"http://127.0.0.1:{port}/index.html?label=main"
            driver.s("POST", "/url", {"url": page})
            sign_in(driver, None)
            return work(driver, page)
        finally:
            driver.quit()
    finally:
        shim.terminate()
        shim.wait()


def measure_program(relay, cap, modes):
    def work(driver, url):
        results = {mode: run(driver, relay, f"{url}?markdown={mode}", cap) for mode in modes}
        if "blocks" in results:
            results["blocks"]["quiet"] = run(driver, relay, f"{url}?markdown=blocks", cap, frames=False)
        return results
    return with_program(relay, work)


def measure_peer(relay, cap, work):
    def both(driver, page):
        result = run(driver, relay, page, cap)
        result["quiet"] = run(driver, relay, page, cap, frames=False)
        return result
    return with_peer(relay, f"{work}/chromium-profile", both)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--cap", type=float, default=150, help="seconds to wait for a renderer to finish (default 150)")
    parser.add_argument("--only", choices=("blocks", "full", "peer"), action="append",
                        help="measure only these (repeatable; default all three)")
    args = parser.parse_args()
    wanted = args.only or ["blocks", "full", "peer"]
    if not os.path.exists(PROGRAM):
        sys.exit("build first: scripts/build")
    if not shutil.which("chromium") or not shutil.which("chromedriver"):
        sys.exit("install the peer first: bench/install")
    if not os.environ.get("VELUNOR_BENCH_INSIDE"):
        os.environ["VELUNOR_BENCH_INSIDE"] = "1"
        os.execv(os.path.join(HERE, "tests/support/with-desktop"),
                 ["with-desktop", "--", sys.executable, os.path.abspath(__file__), *sys.argv[1:]])

    service = subprocess.Popen([SERVICE, "--listen", "127.0.0.1:0", "--rate", str(RATE), "--no-samples"],
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    line = service.stdout.readline()
    port = int(line.split("http://127.0.0.1:")[1].split()[0])
    relay = Relay(port)
    try:
        with tempfile.TemporaryDirectory() as work:
            results = measure_program(relay, args.cap, [m for m in ("blocks", "full") if m in wanted])
            if "peer" in wanted:
                results["peer"] = measure_peer(relay, args.cap, work)
    finally:
        service.terminate()
        service.wait()

    print(f"\nA ~20,000-character answer at {RATE} tokens per second into the conversation view (Xvfb)\n")
    print(f"{'':<34}{'longest frame gap':>18}{'gaps > 50 ms':>24}{'last token → paint':>20}{'page process CPU':>27}"
          f"{'shell CPU':>26}")
    rows = (("blocks", "program, block by block (ours)"), ("full", "program, naive full re-render"),
            ("peer", "Chromium, block by block (peer)"))
    for mode, label in rows:
        if mode not in results:
            continue
        r = results[mode]
        gap = f"{r['gap']:.0f} ms" if r["gap"] is not None else "—"
        lag = f"{r['lag'] * 1000:.0f} ms" if r["lag"] is not None else f"not painted after {args.cap:.0f} s"
        slow = f"{r['slow']} ({r['late']} > 33) of {r['frames']}" if r["slow"] is not None else "—"
        busy = f"{r['busy']:.1f} s of {r['wall']:.1f} s ({100 * r['busy'] / r['wall']:.0f} %)"
        shell = f"{r['shell']:.1f} s ({100 * r['shell'] / r['wall']:.1f} % of a core)"
        print(f"{label:<34}{gap:>18}{slow:>24}{lag:>20}{busy:>27}{shell:>26}")
        print(f"{'':<4}page process by thread: " + ", ".join(f"{name} {s:.1f} s" for s, name in r["threads"]))
        if "quiet" in r:
            q = r["quiet"]
            print(f"{'':<4}again, no frame asked: page process {q['busy']:.1f} s of {q['wall']:.1f} s "
                  f"({100 * q['busy'] / q['wall']:.0f} %), shell {100 * q['shell'] / q['wall']:.1f} % of a core; "
                  + ", ".join(f"{name} {s:.1f} s" for s, name in q["threads"]))

    def ratios(a, b, name):
        parts = [f"page process CPU {a['busy'] / b['busy']:.2f}x"]
        if a["gap"] and b["gap"]:
            parts.append(f"longest frame gap {a['gap'] / b['gap']:.2f}x")
        if a["lag"] and b["lag"]:
            parts.append(f"lag {a['lag'] / b['lag']:.2f}x")
        print(f"{name}: " + ", ".join(parts))

    print()
    if "blocks" in results and "peer" in results:
        ratios(results["blocks"], results["peer"], "ratio ours/peer")
        b, p = results["blocks"], results["peer"]
        if "quiet" in b and "quiet" in p:
            print(f"S1 page process CPU, no frame asked, {b['quiet']['busy']:.1f} s against the peer's "
                  f"{p['quiet']['busy']:.1f} s: {b['quiet']['busy'] / p['quiet']['busy']:.2f}x (target <= 0.80x); "
                  f"with every frame asked {b['busy'] / p['busy']:.2f}x")
        if b["gap"] and p["gap"]:
            print(f"S3 longest frame gap {b['gap']:.0f} ms against {p['gap']:.0f} ms: {b['gap'] / p['gap']:.2f}x "
                  f"(target <= 1.00x and <= 50 ms on a quiet machine)")
        if b["lag"] and p["lag"]:
            print(f"S3 last token to its paint {b['lag'] * 1000:.0f} ms against {p['lag'] * 1000:.0f} ms: "
                  f"{b['lag'] / p['lag']:.2f}x (target <= 50 ms)")
    if "blocks" in results:
        b = results["blocks"]
        peer = ""
        if "peer" in results:
            p = results["peer"]
            peer = f" against the peer's browser process {100 * p['shell'] / p['wall']:.1f} %"
        print(f"S2 shell CPU {100 * b['shell'] / b['wall']:.1f} % of one core{peer} (target <= 5 %)")
    if "full" in results and "blocks" in results:
        ratios(results["full"], results["blocks"], "ratio naive/ours")
    print("targets: longest frame gap <= 50 ms, lag <= 100 ms")


if __name__ == "__main__":
    main()
