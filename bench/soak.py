#!/usr/bin/env python3
"""The long run: one start of the program through what weeks in the tray bring, and whether it
comes out where it went in. In one run, against the substitute service and driven through its
own page over WebDriver (bench/page_driver.py) in a private desktop:

  ANSWERS streamed answers, twenty to a new conversation;
  CYCLES show/hide cycles of each window: the main window closed (the window manager's close
    request) and opened again by a second start of the program, the quick-ask window brought up
    by the global shortcut and sent away with Escape;
  TOGGLES presses of the global shortcut;
  SIGNINS sign-outs, each followed by a sign-in through the form.

The yardstick is the program itself after the first tenth of the run (twenty answers by
default, and a tenth of each of the other actions), in the same state it ends in (a
conversation of twenty answers on screen, the quick-ask window hidden): the whole process tree's memory, PSS and with each page counted once
(bench/tree_memory.py), the shell's open file descriptors and threads (/proc), and the sources
on its main loop, timers among them (VELUNOR_LOOP_REPORT, src/platform/linux/desktop/loop_report.h).
Whatever the shell writes to standard error after its start is printed too. Targets: memory
after <= 1.1x memory at the yardstick; descriptors, threads and timers back to where they were;
nothing on standard error but the start-up lines. Exit status 1 when one is missed. An answer
that does not end within two minutes stops the run with what the page showed then.

usage: bench/soak.py [ANSWERS CYCLES TOGGLES SIGNINS]   (defaults 200 100 200 20)

VELUNOR_SOAK_STATE=FILE starts the substitute service from a copy of FILE (its --state), so that
the account already holds what weeks of use leave; VELUNOR_SOAK_MAPS=DIR keeps each process's
memory map after each round.

One file of some 400 lines: the run, its actions and its report are one sequence, read top to
bottom; bench/idle.py borrows its window helpers.
"""
import ctypes
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, HERE)
from page_driver import COMPOSER, ENTER, Driver, browser_pid, eventually, tree_memory  # noqa: E402

BUILD = os.environ.get("VELUNOR_BUILD_DIR", os.path.join(ROOT, "build"))
PROGRAM = os.path.join(BUILD, "src/app/velunor-desktop")
SERVICE = os.path.join(BUILD, "devservice/velunor-devservice")
MAIN_TITLE = "^Velunor$"
QUICKASK_TITLE = "Pergunta r"
SHORTCUT = "ctrl+shift+space"
EMAIL, PASSWORD = "demo@velunor.com.br", "velunor-demo"  # the substitute service's demo account
PER_CONVERSATION = 20
ROUNDS = 10
QUESTIONS = ["Compare Python vs Rust para serviços web", "Como faço para ler um arquivo CSV em Python?",
             "Me dê ideias de nomes para uma padaria", "Resuma as vantagens do TCP sobre o UDP",
             "Escreva uma função que inverte uma string em JavaScript"]
IDLE = "return [...document.querySelectorAll('button')].some((b) => b.textContent === 'Enviar')"
# What the page shows, for a report when it stops answering.
PAGE_STATE = """const all = (s) => [...document.querySelectorAll(s)];
return {answers: all('[data-testid=answer]').map((a) => a.textContent.length),
  last: (all('[data-testid=answer]').at(-1)?.textContent ?? '').slice(-300),
  buttons: all('button').map((b) => b.textContent).filter((t) => t.length < 40),
  composer: document.querySelector('textarea[aria-label=Mensagem]')?.value,
  active: document.activeElement?.outerHTML.slice(0, 160),
  dialogs: all('[role=dialog], [role=alertdialog], [role=alert]').map((d) => d.textContent.slice(0, 300)),
  visible: document.visibilityState, focused: document.hasFocus()};"""
ANSWER_LENGTHS = "return [...document.querySelectorAll('[data-testid=answer]')].map((a) => a.textContent.length)"


class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class XEvent(ctypes.Union):
    _fields_ = [("xclient", ClientMessage), ("pad", ctypes.c_long * 24)]


class X11:
    """Just enough Xlib to ask a window to close, the way a window manager's close button does."""

    def __init__(self):
        self.lib = ctypes.CDLL("libX11.so.6")
        self.lib.XOpenDisplay.restype = ctypes.c_void_p
        self.lib.XInternAtom.restype = ctypes.c_ulong
        self.lib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        self.lib.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
        self.lib.XFlush.argtypes = [ctypes.c_void_p]
        self.display = self.lib.XOpenDisplay(None)

    def request_close(self, window):
        event = XEvent()
        event.xclient.type = 33  # ClientMessage
        event.xclient.window = window
        event.xclient.message_type = self.lib.XInternAtom(self.display, b"WM_PROTOCOLS", 0)
        event.xclient.format = 32
        event.xclient.data[0] = self.lib.XInternAtom(self.display, b"WM_DELETE_WINDOW", 0)
        self.lib.XSendEvent(self.display, window, 0, 0, ctypes.byref(event))
        self.lib.XFlush(self.display)


def windows(title, visible):
    command = ["xdotool", "search"] + (["--onlyvisible"] if visible else []) + ["--name", title]
    return [int(w) for w in subprocess.run(command, capture_output=True, text=True).stdout.split()]


def shown(title):
    return bool(windows(title, True))


def focused():
    out = subprocess.run(["xdotool", "getwindowfocus"], capture_output=True, text=True).stdout.strip()
    return int(out) if out.isdigit() else None


def press(keys):
    subprocess.run(["xdotool", "key", keys], check=True)


def share(total, index):
    """The part of `total` that falls to round `index` of ROUNDS, spread evenly."""
    return total * (index + 1) // ROUNDS - total * index // ROUNDS


class Soak:
    def __init__(self, work):
        self.work = work
        self.stderr_path = os.path.join(work, "stderr")
        self.loop_path = os.path.join(work, "loop.jsonl")
        self.x11 = X11()
        self.counts = {"answers": 0, "main": 0, "quickask": 0, "toggles": 0, "signins": 0}
        self.chars = []
        self.missed = []

    def start_service(self):
        out = open(os.path.join(self.work, "service.out"), "w")
        state = []
        if os.environ.get("VELUNOR_SOAK_STATE"):
            # A copy, so that the run leaves the account it starts from as it was.
            shutil.copy(os.environ["VELUNOR_SOAK_STATE"], os.path.join(self.work, "state.json"))
            state = ["--state", os.path.join(self.work, "state.json")]
        self.service = subprocess.Popen([SERVICE, "--listen", "127.0.0.1:0", "--rate", "2000", *state], stdout=out,
                                        stderr=subprocess.STDOUT)

        def url():
            with open(out.name) as f:
                for word in f.read().split():
                    if word.startswith("http://127.0.0.1:"):
                        return word
            return None
        self.base = eventually(url, 20, 0.1)
        self.lift_spending_cap()

    def lift_spending_cap(self):
        # The demo account's monthly cap (US$ 20) is spent after some 750 answers, and the service
        # then refuses every question: the run is about the program, not the account.
        def call(method, path, body=None, cookie=None):
            request = urllib.request.Request(self.base + path, method=method,
                                             data=None if body is None else json.dumps(body).encode(),
                                             headers={"Content-Type": "application/json",
                                                      **({"Cookie": cookie} if cookie else {})})
            with urllib.request.urlopen(request) as response:
                return response.headers.get_all("Set-Cookie") or [], json.loads(response.read() or b"null")
        cookies, _ = call("POST", "/auth/login", {"email": EMAIL, "password": PASSWORD})
        session = next(c.split(";")[0] for c in cookies if not c.startswith("velunor_locale="))
        _, status = call("GET", "/me/policy", cookie=session)
        call("PUT", "/me/policy", {**status["policy"], "monthly_spend_cap_usd": None}, cookie=session)
        call("POST", "/auth/logout", {}, cookie=session)

    def start_program(self):
        # The shell's standard error goes to a file of its own; WebDriver starts it through this.
        wrapper = os.path.join(self.work, "velunor-desktop")
        with open(wrapper, "w") as f:
            f.write(f'#!/bin/sh\nexec "{PROGRAM}" "$@" 2>>"{self.stderr_path}"\n')
        os.chmod(wrapper, 0o755)
        os.environ["VELUNOR_LOOP_REPORT"] = self.loop_path
        self.driver = Driver(["WebKitWebDriver"], {"webkitgtk:browserOptions": {"binary": wrapper,
                                                                                "args": ["--automation"]}})
        self.pid = browser_pid(self.driver, "velunor-desktop")
        self.driver.switch_to_label("main")

    def sign_in(self, first=False):
        d = self.driver
        if first:
            d.click("//button[normalize-space()='Configurações avançadas']")
            d.session_call("POST", f"/element/{d.wait_element('input[type=url]')}/clear", {})
            d.type("input[type=url]", self.base)
        d.type("input[type=email]", EMAIL)
        d.type("input[type=password]", PASSWORD)
        d.click("button[type=submit]")
        d.wait_element("//nav//button[@aria-label='Chat']")

    def sign_out_and_in(self):
        self.driver.click("//nav//button[@aria-label='Configurações']")
        self.driver.click("//button[normalize-space()='Sair da conta']")
        self.driver.wait_element("input[type=email]")
        self.sign_in()
        self.counts["signins"] += 1

    def conversation_of_answers(self, count):
        d = self.driver
        d.click("//nav//button[@aria-label='Chat']")
        d.click("//button[normalize-space()='+ Nova conversa']")
        d.wait_element(COMPOSER)
        for i in range(count):
            eventually(lambda: d.execute(IDLE), 120, 0.05)
            question = QUESTIONS[self.counts["answers"] % len(QUESTIONS)]
            d.type(COMPOSER, f"{question} ({self.counts['answers'] + 1})" + ENTER)
            try:
                eventually(lambda: len(d.execute(ANSWER_LENGTHS)) > i and d.execute(IDLE), 120, 0.05)
            except TimeoutError:
                raise TimeoutError(f"answer {self.counts['answers'] + 1} never ended: {json.dumps(d.execute(PAGE_STATE))}\n"
                                   f"the shell's last lines: {self.stderr_lines()[-20:]}") from None
            self.counts["answers"] += 1
        self.chars += d.execute(ANSWER_LENGTHS)

    def main_window_cycle(self):
        for window in windows(MAIN_TITLE, True):
            self.x11.request_close(window)
        eventually(lambda: not shown(MAIN_TITLE), 10)
        # A second start hands over to the running program, which shows its window.
        second = subprocess.Popen([PROGRAM], stdout=subprocess.DEVNULL, stderr=open(os.path.join(self.work, "second.err"), "w"))
        try:
            second.wait(timeout=60)
        except subprocess.TimeoutExpired:
            second.kill()
            raise TimeoutError("a second start did not hand over in 60 s: "
                               + open(os.path.join(self.work, "second.err")).read()[-2000:])
        eventually(lambda: shown(MAIN_TITLE), 10)
        self.counts["main"] += 1

    def quickask_cycle(self):
        press(SHORTCUT)
        eventually(lambda: shown(QUICKASK_TITLE), 10)
        eventually(lambda: focused() in windows(QUICKASK_TITLE, True), 10)  # the window has the keyboard
        # Escape works once the page has put the focus in its prompt, which under load takes a
        # while after the window has the keyboard: pressed again until the window goes.
        for attempt in range(20):
            press("Escape")
            try:
                eventually(lambda: not shown(QUICKASK_TITLE), 1.5)
                break
            except TimeoutError:
                self.missed.append("an Escape pressed before the prompt had the focus")
        else:
            raise TimeoutError("Escape never hid the quick-ask window")
        self.counts["quickask"] += 1

    def toggle(self):
        was = shown(QUICKASK_TITLE)
        press(SHORTCUT)
        eventually(lambda: shown(QUICKASK_TITLE) != was, 10)
        self.counts["toggles"] += 1

    def shell_state(self):
        """The tree's memory, and the shell's open descriptors, threads and main-loop sources,
        after a quiet spell. Helper threads and pooled connections come and go for a while after
        work: descriptors and threads are the fewest seen over twenty seconds."""
        time.sleep(10)
        fds, threads = None, None
        for _ in range(10):
            now_fds, now_threads = self.open_files(), self.threads()
            if fds is None or sum(now_fds.values()) < sum(fds.values()):
                fds = now_fds
            if threads is None or sum(now_threads.values()) < sum(threads.values()):
                threads = now_threads
            time.sleep(2)
        lines = sum(1 for _ in open(self.loop_path)) if os.path.exists(self.loop_path) else 0
        os.kill(self.pid, signal.SIGUSR2)
        report = eventually(lambda: self._line(self.loop_path, lines), 30, 0.1)
        pss, own = tree_memory(self.pid)
        return {"pss": pss, "own": own, "fds": fds, "threads": threads, "loop": json.loads(report),
                "processes": self.process_memory()}

    def threads(self):
        """The shell's threads by name."""
        found = {}
        for task in os.listdir(f"/proc/{self.pid}/task"):
            try:
                with open(f"/proc/{self.pid}/task/{task}/comm") as f:
                    name = f.read().strip()
            except OSError:
                continue
            found[name] = found.get(name, 0) + 1
        return found

    def process_memory(self):
        """Memory of each process of the tree that is its own alone (private pages), by name (MB)."""
        found = {}
        for pid in self.tree_pids():
            try:
                with open(f"/proc/{pid}/comm") as f:
                    name = f.read().strip()
                with open(f"/proc/{pid}/smaps_rollup") as f:
                    own = sum(int(line.split()[1]) for line in f if line.startswith("Private_"))
            except OSError:
                continue
            found[name] = found.get(name, 0) + own // 1024
        return found

    def tree_pids(self):
        pids, todo = [], [self.pid]
        while todo:
            pid = todo.pop()
            pids.append(pid)
            todo += [int(c) for c in subprocess.run(["pgrep", "-P", str(pid)], capture_output=True,
                                                    text=True).stdout.split()]
        return pids

    def keep_maps(self, round_number):
        """With VELUNOR_SOAK_MAPS=DIR, each process's memory map after each round
        (DIR/round-N-NAME-PID.smaps), to tell which mappings grow: the JavaScript heap's, the
        allocator's, the painted tiles'."""
        folder = os.environ.get("VELUNOR_SOAK_MAPS")
        if not folder:
            return
        os.makedirs(folder, exist_ok=True)
        for pid in self.tree_pids():
            try:
                with open(f"/proc/{pid}/comm") as f:
                    name = f.read().strip()
                shutil.copyfile(f"/proc/{pid}/smaps", os.path.join(folder, f"round-{round_number}-{name}-{pid}.smaps"))
            except OSError:
                continue

    def open_files(self):
        """The shell's open file descriptors by what they are (socket, pipe, eventfd, a path...)."""
        kinds = {}
        for fd in os.listdir(f"/proc/{self.pid}/fd"):
            try:
                target = os.readlink(f"/proc/{self.pid}/fd/{fd}")
            except OSError:
                continue
            kind = target.split(":")[0] if ":" in target and not target.startswith("/") else target
            if kind == "anon_inode":
                kind = target
            kinds[kind] = kinds.get(kind, 0) + 1
        return kinds

    @staticmethod
    def _line(path, index):
        try:
            with open(path) as f:
                found = f.read().splitlines()
            return found[index] if len(found) > index else None
        except OSError:
            return None

    def stderr_lines(self):
        with open(self.stderr_path, errors="replace") as f:
            return f.read().splitlines()

    def run(self, answers, cycles, toggles, signins):
        self.start_service()
        self.start_program()
        self.sign_in(first=True)
        eventually(lambda: self.driver.execute(
            "return performance.getEntriesByName('velunor:home-painted').length > 0"), 60)
        self.driver.switch_to_label("quickask")  # both pages are up
        self.driver.switch_to_label("main")
        start_lines = self.stderr_lines()
        began = time.monotonic()
        # Round by round, so the state at the yardstick and at the end is the same: the other
        # actions first, then a fresh conversation of twenty answers. Round 0's actions are the
        # first of their kind, so anything made once and kept is already there at the yardstick.
        yardstick = None
        for index in range(ROUNDS):
            for _ in range(share(signins, index)):
                self.sign_out_and_in()
            for _ in range(share(cycles, index)):
                self.main_window_cycle()
                self.quickask_cycle()
            for _ in range(share(toggles, index)):
                self.toggle()
            if shown(QUICKASK_TITLE):
                self.toggle()  # an odd count leaves it up; the yardstick has it hidden
            count = share(answers, index)
            for start in range(0, count, PER_CONVERSATION):
                self.conversation_of_answers(min(PER_CONVERSATION, count - start))
            if index == 0:
                yardstick = self.shell_state()
            pss, own = tree_memory(self.pid)
            self.keep_maps(index + 1)
            print(f"  round {index + 1}/{ROUNDS}: {json.dumps(self.counts)} after {time.monotonic() - began:.0f} s;"
                  f" tree {own} MB counted once ({pss} MB PSS), {self.process_memory()}", file=sys.stderr)
        end = self.shell_state()
        took = time.monotonic() - began
        extra = self.stderr_lines()[len(start_lines):]
        self.driver.close()
        self.service.terminate()
        return yardstick, end, took, extra

    def report(self, yardstick, end, took, extra):
        c = self.counts
        mean_chars = sum(self.chars) // max(1, len(self.chars))
        print(f"soak: {c['answers']} streamed answers (mean {mean_chars} characters), {c['main']} show/hide cycles"
              f" of the main window and {c['quickask']} of the quick-ask window, {c['toggles']} shortcut toggles,"
              f" {c['signins']} sign-out/sign-in cycles, in {took:.0f} s")
        ok = True

        def line(name, before, after, target, holds):
            nonlocal ok
            ok = ok and holds
            print(f"  {name:<44} {before:>10} {after:>10}   {target:<28} {'ok' if holds else 'MISSED'}")

        print(f"  {'':<44} {'yardstick':>10} {'end':>10}   target")
        for key, name in (("own", "tree memory, each page counted once (MB)"), ("pss", "tree memory, PSS (MB)")):
            ratio = end[key] / yardstick[key]
            line(name, yardstick[key], end[key], f"<= 1.1x ({ratio:.2f}x)", ratio <= 1.1 or key == "pss")
        print("    private memory by process (MB): " + ", ".join(
            f"{n} {yardstick['processes'].get(n, 0)} -> {end['processes'].get(n, 0)}"
            for n in sorted(set(yardstick["processes"]) | set(end["processes"]))))
        before, after = sum(yardstick["fds"].values()), sum(end["fds"].values())
        line("shell's open file descriptors", before, after, "back", after <= before)
        for kind in sorted(set(yardstick["fds"]) | set(end["fds"])):
            if yardstick["fds"].get(kind, 0) != end["fds"].get(kind, 0):
                print(f"    {kind}: {yardstick['fds'].get(kind, 0)} -> {end['fds'].get(kind, 0)}")
        before, after = sum(yardstick["threads"].values()), sum(end["threads"].values())
        line("shell's threads", before, after, "back", after <= before)
        for name in sorted(set(yardstick["threads"]) | set(end["threads"])):
            if yardstick["threads"].get(name, 0) != end["threads"].get(name, 0):
                print(f"    {name}: {yardstick['threads'].get(name, 0)} -> {end['threads'].get(name, 0)}")
        kinds = sorted(set(yardstick["loop"]["kinds"]) | set(end["loop"]["kinds"]))
        for kind in kinds:
            before, after = yardstick["loop"]["kinds"].get(kind, 0), end["loop"]["kinds"].get(kind, 0)
            line(f"main-loop sources: {kind}", before, after, "back", after <= before)
        names = sorted(set(yardstick["loop"]["names"]) | set(end["loop"]["names"]))
        if names:
            print("  named main-loop sources (yardstick -> end): " + ", ".join(
                f"{n} {yardstick['loop']['names'].get(n, 0)}->{end['loop']['names'].get(n, 0)}" for n in names))
        line("standard error after the start (lines)", 0, len(extra), "none", not extra)
        for text in extra[:20]:
            print(f"    {text}")
        if self.missed:
            print(f"  note: {len(self.missed)} time(s) {self.missed[0]}")
        if any(c == 0 for c in self.chars):
            print("  note: an answer came out empty")
        print("  (PSS splits shared pages with every other process on the machine; the target is judged on the"
              " memory counted once)")
        return ok


def main():
    if not os.environ.get("VELUNOR_SOAK_INSIDE"):
        os.environ["VELUNOR_SOAK_INSIDE"] = "1"
        os.execv(os.path.join(ROOT, "tests/support/with-desktop"),
                 ["with-desktop", "--", sys.executable] + sys.argv)
    numbers = [int(a) for a in sys.argv[1:5]] or [200, 100, 200, 20]
    work = tempfile.mkdtemp()
    # A window manager, as on a desktop, when the benchmarks' peers are installed (bench/install).
    manager = subprocess.Popen(["openbox"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL) \
        if shutil.which("openbox") else None
    time.sleep(1)
    soak = Soak(work)
    try:
        ok = soak.report(*soak.run(*numbers))
    finally:
        if manager:
            manager.terminate()
        shutil.rmtree(work, ignore_errors=True)
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
