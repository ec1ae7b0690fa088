#!/usr/bin/env python3
"""Drives one side of the desktop benchmarks through its own page over WebDriver: the program
through WebKitWebDriver (started with --automation), Chromium in app mode through chromedriver.
Both sides do the same work the same way, so nothing depends on where a button is on screen.

  page_driver.py velunor PROGRAM ANSWERS
  page_driver.py chromium PAGE_URL PROFILE ANSWERS

With the main window signed in on its home, and both windows created:
  B1: waits 30 s and measures the process tree;
  B7: the quick-ask prompt loses the focus and its window is hidden; the time from the trigger
      (the program's global shortcut; for the peer, showing its hidden window) to the prompt
      holding the keyboard focus, on the desktop's clock; median of several;
  B1: asks ANSWERS questions in a new conversation, each streamed to its end, and measures the
      tree again.
Prints one line: "idle_pss idle_own after_pss after_own answer_chars b7_median_ms" (MB, ms; "-" for a
prompt that never took the focus).
"""
import json
import os
import socket
import statistics
import subprocess
import sys
import time
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
COMPOSER = "textarea[aria-label=Mensagem]"
PROMPT = "input[aria-label='Pergunta']"
QUESTIONS = ["Compare Python vs Rust para serviços web", "Compare React vs Vue para um painel interno",
             "Compare PostgreSQL vs MySQL para um sistema de pedidos"]
ENTER = "\ue007"
PRESSES = 7


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def eventually(condition, timeout=30.0, step=0.02):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        value = condition()
        if value:
            return value
        time.sleep(step)
    raise TimeoutError("condition never held")


class Driver:
    def __init__(self, command, capabilities):
        self.port = free_port()
        self.process = subprocess.Popen(command + [f"--port={self.port}"], stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        eventually(self._ready, timeout=20, step=0.1)
        self.session = self.call("POST", "/session", {"capabilities": {"alwaysMatch": capabilities}})["sessionId"]

    def _ready(self):
        try:
            urllib.request.urlopen(f"http://127.0.0.1:{self.port}/status", timeout=1)
            return True
        except OSError:
            return False

    def call(self, method, path, body=None):
        data = None if body is None else json.dumps(body).encode()
        request = urllib.request.Request(f"http://127.0.0.1:{self.port}{path}", data=data, method=method,
                                         headers={"content-type": "application/json"})
        try:
            with urllib.request.urlopen(request, timeout=120) as response:
                return json.load(response)["value"]
        except urllib.error.HTTPError as error:
            raise RuntimeError(f"{method} {path}: {error.read().decode(errors='replace')[:300]}") from None

    def session_call(self, method, path, body=None):
        return self.call(method, f"/session/{self.session}{path}", body)

    def execute(self, script, *args):
        return self.session_call("POST", "/execute/sync", {"script": script, "args": list(args)})

    def element(self, selector):
        using = "xpath" if selector.startswith("/") else "css selector"
        found = self.session_call("POST", "/element", {"using": using, "value": selector})
        return next(iter(found.values()))

    def wait_element(self, selector, timeout=30):
        def attempt():
            try:
                return self.element(selector)
            except RuntimeError:
                return None
        return eventually(attempt, timeout, 0.1)

    def click(self, selector):
        self.session_call("POST", f"/element/{self.wait_element(selector)}/click", {})

    def type(self, selector, text):
        self.session_call("POST", f"/element/{self.wait_element(selector)}/value", {"text": text})

    def handles(self):
        return self.session_call("GET", "/window/handles")

    def switch_to_label(self, label, timeout=30):
        def attempt():
            for handle in self.handles():
                self.session_call("POST", "/window", {"handle": handle})
                if self.execute("return window.__VELUNOR__ && window.__VELUNOR__.label") == label:
                    return True
            return False
        eventually(attempt, timeout, 0.2)

    def close(self):
        try:
            self.call("DELETE", f"/session/{self.session}")
        except (RuntimeError, OSError):
            pass
        self.process.terminate()
        self.process.wait()


def browser_pid(driver, name):
    """The browser the driver started: its child named `name` (the wrapper script execs it)."""
    def attempt():
        out = subprocess.run(["pgrep", "-P", str(driver.process.pid)], capture_output=True, text=True).stdout
        for pid in out.split():
            try:
                with open(f"/proc/{pid}/comm") as f:
                    if f.read().strip().startswith(name[:15]):
                        return int(pid)
            except OSError:
                continue
        return None
    return eventually(attempt, 20, 0.1)


def tree_memory(pid):
    out = subprocess.run([sys.executable, os.path.join(HERE, "tree_memory.py"), str(pid)], capture_output=True,
                         text=True, check=True).stdout.split()
    return int(out[0]) // 1024, int(out[1]) // 1024


def wall_ms():
    return int(time.time() * 1000)


def ask_answers(driver, count):
    driver.switch_to_label("main")
    driver.click("//nav//button[@aria-label='Chat']")
    driver.wait_element(COMPOSER)
    idle = "return [...document.querySelectorAll('button')].some((b) => b.textContent === 'Enviar')"
    answers = "return [...document.querySelectorAll('[data-testid=answer]')].map((a) => a.textContent.length)"
    for i in range(count):
        eventually(lambda: driver.execute(idle), 120, 0.1)
        driver.type(COMPOSER, f"{QUESTIONS[i % len(QUESTIONS)]} ({i + 1})" + ENTER)
        eventually(lambda: len(driver.execute(answers)) > i and driver.execute(idle), 120, 0.1)
    lengths = driver.execute(answers)
    return int(statistics.mean(lengths)) if lengths else 0


def focus_delays(driver, trigger, hide, blur):
    """Median time from the trigger to the quick-ask prompt holding the focus. With `blur` the
    prompt has lost the focus before the window hides, so the trigger itself must give it back."""
    driver.switch_to_label("quickask")
    driver.wait_element(PROMPT)
    driver.execute("const input = document.querySelector(arguments[0]); window.__focusedAt = 0;"
                   "input.addEventListener('focus', () => { window.__focusedAt = Date.now(); });", PROMPT)
    focused = ("return window.__focusedAt > 0 && document.hasFocus() && "
               "document.activeElement === document.querySelector(arguments[0])")
    delays, missed = [], []
    # A window manager now and then refuses an activation its focus rules do not like: such a
    # press is set aside and tried again rather than ending the whole run; it is reported.
    while len(delays) < PRESSES and len(missed) < PRESSES:
        driver.execute("window.__focusedAt = 0; const input = document.querySelector(arguments[0]);"
                       + ("input.blur();" if blur else "input.focus();"), PROMPT)
        hide()
        time.sleep(0.5)
        pressed = wall_ms()
        trigger()
        try:
            eventually(lambda: driver.execute(focused, PROMPT), 10, 0.005)
        except TimeoutError:
            missed.append(driver.execute("return [document.visibilityState, document.hasFocus(), window.__focusedAt,"
                                         " document.activeElement?.outerHTML.slice(0, 60)]"))
            continue
        delays.append(driver.execute("return window.__focusedAt") - pressed)
    if missed:
        print(f"  {len(missed)} press(es) never focused the prompt and were tried again: {json.dumps(missed[0])}",
              file=sys.stderr)
    return statistics.median(delays) if delays else "-"  # "-": never focused, not measured


def shortcut_then_answers(driver, pid, trigger, hide, blur, answers):
    """B7, then the answers and the tree's memory after them: (after, answer chars, B7 ms)."""
    b7 = focus_delays(driver, trigger, hide, blur)
    hide()
    chars = ask_answers(driver, answers) if answers else 0
    time.sleep(5)
    after = tree_memory(pid) if answers else (0, 0)
    return after, chars, b7


def velunor(program, answers):
    driver = Driver(["WebKitWebDriver"], {"webkitgtk:browserOptions": {"binary": program, "args": ["--automation"]}})
    try:
        pid = browser_pid(driver, "velunor-desktop")
        driver.switch_to_label("main")
        eventually(lambda: driver.execute("return performance.getEntriesByName('velunor:home-painted').length > 0"), 60)
        driver.switch_to_label("quickask")  # both windows created
        time.sleep(30)
        idle = tree_memory(pid)
        shortcut = lambda: subprocess.run(["xdotool", "key", "ctrl+shift+space"], check=True)

        def hide():  # the shortcut also hides the prompt when it is up
            for _ in range(3):
                if driver.execute("return document.visibilityState") == "hidden":
                    return
                shortcut()
                try:
                    eventually(lambda: driver.execute("return document.visibilityState") == "hidden", 3)
                except TimeoutError:
                    continue
        return idle, *shortcut_then_answers(driver, pid, shortcut, hide, True, answers)
    finally:
        driver.close()


def chromium(url, profile, answers):
    flags = ["--no-sandbox", "--disable-gpu", "--no-first-run", "--disable-background-networking",
             "--disable-component-update", "--disable-sync", "--disable-features=Translate", "--lang=pt-BR",
             f"--user-data-dir={profile}", "--window-size=1120,720"]
    driver = Driver(["chromedriver"], {"goog:chromeOptions": {"binary": "/usr/bin/chromium",
                                                              "args": flags + [f"--app={url}?label=main"]}})
    try:
        pid = browser_pid(driver, "chromium")
        driver.switch_to_label("main")
        eventually(lambda: driver.execute("return performance.getEntriesByName('velunor:home-painted').length > 0"), 60)
        # The second window, opened by the driver: a second start of the browser cannot hand it
        # over to one that the driver started.
        handle = driver.session_call("POST", "/window/new", {"type": "window"})["handle"]
        driver.session_call("POST", "/window", {"handle": handle})
        driver.session_call("POST", "/url", {"url": f"{url}?label=quickask"})
        driver.switch_to_label("quickask")
        time.sleep(30)
        idle = tree_memory(pid)
        driver.switch_to_label("quickask")
        title = driver.execute("return document.title = 'velunor-quickask-' + Date.now()")
        # Only a window the manager has mapped can be minimised and activated.
        search = ["xdotool", "search", "--onlyvisible", "--name", title]
        quick = eventually(lambda: subprocess.run(search, capture_output=True, text=True).stdout.split(), 10)[0]
        hide = lambda: subprocess.run(["xdotool", "windowminimize", "--sync", quick], check=True)
        show = lambda: subprocess.run(["xdotool", "windowactivate", "--sync", quick], check=True)
        return idle, *shortcut_then_answers(driver, pid, show, hide, False, answers)
    finally:
        driver.close()


def main():
    side = sys.argv[1]
    if side == "velunor":
        idle, after, chars, b7 = velunor(sys.argv[2], int(sys.argv[3]))
    else:
        idle, after, chars, b7 = chromium(sys.argv[2], sys.argv[3], int(sys.argv[4]))
    print(idle[0], idle[1], after[0], after[1], chars, b7)


if __name__ == "__main__":
    main()
