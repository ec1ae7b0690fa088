#!/usr/bin/env python3
"""B8: what each side costs while it waits in the tray, the program against Chromium in app mode
showing the same built page (bench/peer/bridge_shim.mjs), both fed by one substitute service in
one private desktop with a window manager. Each side is driven through its own page
(bench/page_driver.py): signed in, both windows created, ANSWERS questions asked in a new
conversation. Then both windows of each side are hidden (the program's main window by the window
manager's close request, its quick-ask window by the shortcut; Chromium's two windows minimised,
which unmaps them as well), and both sides wait side by side:

  after SETTLE seconds, the process tree's memory: PSS, and with each page counted once;
  over the next IDLE_MINUTES, the tree's CPU time as a share of one core and its wake-ups per
  second (every thread's context switches, from /proc), and the shell's wake-ups apart (the
  program's own process; Chromium's browser process);
  after HIDDEN_MINUTES in all, the tree's memory again;
  then the main window is shown again (the program by a second start, Chromium's window
  activated): the time until its page is visible, and whether it still shows its conversation.

usage: bench/idle.py [ANSWERS]   (default 5)
  IDLE_MINUTES (default 10), HIDDEN_MINUTES (default 60, at least IDLE_MINUTES), SETTLE (seconds,
  default 60). Needs a build (VELUNOR_BUILD_DIR or build/) and the peer (bench/install).
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, HERE)
from page_driver import Driver, ask_answers, browser_pid, eventually, tree_memory  # noqa: E402
from markdown_stream import descendants  # noqa: E402
from soak import X11, windows  # noqa: E402

BUILD = os.environ.get("VELUNOR_BUILD_DIR", os.path.join(ROOT, "build"))
PROGRAM = os.path.join(BUILD, "src/app/velunor-desktop")
SERVICE = os.path.join(BUILD, "devservice/velunor-devservice")
SHIM = os.path.join(HERE, "peer/bridge_shim.mjs")
PAINTED = "return performance.getEntriesByName('velunor:home-painted').length > 0"
ANSWERS_SHOWN = "return document.querySelectorAll('[data-testid=answer]').length"
VISIBLE = "return document.visibilityState === 'visible'"
LOGIN = {"email": "demo@velunor.com.br", "password": "velunor-demo"}


def tree(root):
    """The process and every descendant."""
    return [root] + descendants(root)


def counters(pid):
    """{thread: (CPU seconds, context switches)} of one process. A thread that sleeps and is woken
    counts one voluntary switch: the wake-ups."""
    found = {}
    try:
        tasks = os.listdir(f"/proc/{pid}/task")
    except OSError:
        return found
    for task in tasks:
        try:
            with open(f"/proc/{pid}/task/{task}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            with open(f"/proc/{pid}/task/{task}/status") as f:
                switches = sum(int(line.split()[1]) for line in f if "ctxt_switches:" in line)
        except OSError:
            continue
        found[int(task)] = ((int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK"), switches)
    return found


class Side:
    """One side's process tree and how to show its main window again."""

    def __init__(self, name, driver, pid, show):
        self.name, self.driver, self.pid, self.show = name, driver, pid, show

    def snapshot(self):
        return {pid: counters(pid) for pid in tree(self.pid)}

    def rates(self, before, after, seconds):
        """(tree CPU share of a core, tree wake-ups/s, shell wake-ups/s), over the threads alive at
        the end: one that started in between counts from zero, one that ended is left out."""
        def total(pids):
            cpu = wakes = 0
            for pid in pids:
                for thread, (c, w) in after.get(pid, {}).items():
                    c0, w0 = before.get(pid, {}).get(thread, (0, 0))
                    cpu, wakes = cpu + c - c0, wakes + w - w0
            return cpu / seconds, wakes / seconds
        cpu, wakes = total(after)
        return cpu, wakes, total([self.pid])[1]

    def busiest_threads(self, before, after, seconds):
        """The shell's threads that woke most, by name: wake-ups per second."""
        by_name = {}
        for thread, (_, w) in after.get(self.pid, {}).items():
            try:
                with open(f"/proc/{self.pid}/task/{thread}/comm") as f:
                    name = f.read().strip()
            except OSError:
                continue
            woke = w - before.get(self.pid, {}).get(thread, (0, 0))[1]
            by_name[name] = by_name.get(name, 0) + woke / seconds
        return sorted(((n, round(r, 2)) for n, r in by_name.items() if r > 0), key=lambda x: -x[1])[:6]

    def comes_back(self):
        """Shows the main window its own way; the time until its page is visible, and the answers
        it shows then."""
        self.driver.switch_to_label("main")
        started = time.monotonic()
        self.show()
        eventually(lambda: self.driver.execute(VISIBLE), 30, 0.01)
        return (time.monotonic() - started) * 1000, self.driver.execute(ANSWERS_SHOWN)


def program(base, answers, x11):
    driver = Driver(["WebKitWebDriver"], {"webkitgtk:browserOptions": {"binary": PROGRAM, "args": ["--automation"]}})
    pid = browser_pid(driver, "velunor-desktop")
    driver.switch_to_label("main")
    driver.click("//button[normalize-space()='Configurações avançadas']")
    url = driver.wait_element("input[type=url]")
    driver.session_call("POST", f"/element/{url}/clear", {})
    driver.type("input[type=url]", base)
    driver.type("input[type=email]", LOGIN["email"])
    driver.type("input[type=password]", LOGIN["password"])
    driver.click("button[type=submit]")
    eventually(lambda: driver.execute(PAINTED), 60)
    driver.switch_to_label("quickask")  # both windows created; the quick-ask one was never shown
    ask_answers(driver, answers)
    for window in windows("^Velunor$", True):
        x11.request_close(window)
    eventually(lambda: driver.execute("return document.visibilityState") == "hidden", 10)

    def show():
        subprocess.run([PROGRAM, "--show"], check=True, timeout=60, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
    return Side("velunor", driver, pid, show)


def peer(page, profile, answers):
    flags = ["--no-sandbox", "--disable-gpu", "--no-first-run", "--disable-background-networking",
             "--disable-component-update", "--disable-sync", "--disable-features=Translate", "--lang=pt-BR",
             f"--user-data-dir={profile}", "--window-size=1120,720"]
    driver = Driver(["chromedriver"], {"goog:chromeOptions": {"binary": shutil.which("chromium"),
                                                              "args": flags + [f"--app={page}?label=main"]}})
    pid = browser_pid(driver, "chromium")
    driver.switch_to_label("main")
    eventually(lambda: driver.execute(PAINTED), 60)
    handle = driver.session_call("POST", "/window/new", {"type": "window"})["handle"]
    driver.session_call("POST", "/window", {"handle": handle})
    driver.session_call("POST", "/url", {"url": f"{page}?label=quickask"})
    driver.switch_to_label("quickask")
    ask_answers(driver, answers)
    found = {}
    for label in ("quickask", "main"):
        driver.switch_to_label(label)
        title = driver.execute(f"return document.title = 'bench-{label}-' + Date.now()")
        found[label] = eventually(lambda: windows(title, True), 10)[0]
        subprocess.run(["xdotool", "windowminimize", "--sync", str(found[label])], check=True)
    eventually(lambda: driver.execute("return document.visibilityState") == "hidden", 10)

    def show():
        subprocess.run(["xdotool", "windowactivate", "--sync", str(found["main"])], check=True)
    return Side("chromium", driver, pid, show)


def main():
    if not os.environ.get("VELUNOR_BENCH_INSIDE"):
        os.environ["VELUNOR_BENCH_INSIDE"] = "1"
        os.execv(os.path.join(ROOT, "tests/support/with-desktop"), ["with-desktop", "--", sys.executable] + sys.argv)
    answers = int(sys.argv[1]) if len(sys.argv) > 1 else 5
    idle_minutes = float(os.environ.get("IDLE_MINUTES", 10))
    hidden_minutes = max(float(os.environ.get("HIDDEN_MINUTES", 60)), idle_minutes)
    settle = float(os.environ.get("SETTLE", 60))
    manager = subprocess.Popen(["openbox"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    work = tempfile.mkdtemp()
    service = subprocess.Popen([SERVICE, "--listen", "127.0.0.1:0", "--rate", "2000"], stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL, text=True)
    base = "http://127.0.0.1:" + service.stdout.readline().split("http://127.0.0.1:")[1].split()[0]
    shim = subprocess.Popen(["node", SHIM, os.path.join(ROOT, "ui/dist"), base], stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL, text=True)
    sides = []
    try:
        shim_base = f"http://127.0.0.1:{int(shim.stdout.readline().split()[1])}"
        request = urllib.request.Request(f"{shim_base}/__shim/invoke", method="POST",
                                         data=json.dumps({"cmd": "login", "args": LOGIN}).encode())
        urllib.request.urlopen(request, timeout=30).read()
        x11 = X11()
        sides = [program(base, answers, x11), peer(f"{shim_base}/index.html", f"{work}/chromium", answers)]
        hidden_at = time.monotonic()
        time.sleep(settle)
        first = {s.name: tree_memory(s.pid) for s in sides}
        before = {s.name: s.snapshot() for s in sides}
        started = time.monotonic()
        time.sleep(idle_minutes * 60)
        seconds = time.monotonic() - started
        after = {s.name: s.snapshot() for s in sides}
        idle = {s.name: s.rates(before[s.name], after[s.name], seconds) for s in sides}
        busiest = {s.name: s.busiest_threads(before[s.name], after[s.name], seconds) for s in sides}
        time.sleep(max(0.0, hidden_minutes * 60 - (time.monotonic() - hidden_at)))
        last = {s.name: tree_memory(s.pid) for s in sides}
        back = {s.name: s.comes_back() for s in sides}
    finally:
        for side in sides:
            side.driver.close()
        for process in (shim, service, manager):
            process.terminate()
        shutil.rmtree(work, ignore_errors=True)

    ours, theirs = "velunor", "chromium"
    line = "{:<52} {:>12} {:>12} {:>8}   {}"

    def ratio(a, b):
        return f"{a / b:.2f}x" if b else "-"
    print(line.format(f"B8 hidden {idle_minutes:g} min: tree CPU, % of a core", f"{idle[ours][0] * 100:.3f}",
                      f"{idle[theirs][0] * 100:.3f}", ratio(idle[ours][0], idle[theirs][0]), "<= 1.00x"))
    print(line.format("B8 tree wake-ups per second", f"{idle[ours][1]:.2f}", f"{idle[theirs][1]:.2f}",
                      ratio(idle[ours][1], idle[theirs][1]), "<= 1.00x"))
    print(line.format("B8 shell wake-ups per second", f"{idle[ours][2]:.2f}", f"{idle[theirs][2]:.2f}",
                      ratio(idle[ours][2], idle[theirs][2]), "< 1 per second"))
    for name in (ours, theirs):
        print(f"  {name}'s shell threads that woke most (per second): {busiest[name]}")
    for label, figures in ((f"after {settle:g} s hidden", first), (f"after {hidden_minutes:g} min hidden", last)):
        print(line.format(f"B8 tree PSS / each page once {label}, MB",
                          f"{figures[ours][0]}/{figures[ours][1]}", f"{figures[theirs][0]}/{figures[theirs][1]}",
                          ratio(figures[ours][0], figures[theirs][0]), "last <= first"))
    print(line.format("B8 main window shown again (a second start / activated), ms", f"{back[ours][0]:.0f}", f"{back[theirs][0]:.0f}",
                      ratio(back[ours][0], back[theirs][0]), f"answers still shown: {back[ours][1]} / {back[theirs][1]}"))


if __name__ == "__main__":
    main()
