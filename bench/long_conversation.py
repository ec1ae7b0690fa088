#!/usr/bin/env python3
"""A long conversation, on the program and on the peer (Chromium showing the same built page
through bench/peer/bridge_shim.mjs), each against its own fresh substitute service started with
--long-conversation (200 messages, about 300,000 characters of Markdown with code blocks and
tables):

  S5 open     from the click on the conversation's row, a second after the page began to load,
              to the first animation frame that shows its last answer rendered, the first thing
              each side opens; that time by stage (the
              page's clock and its marks around the command, the relay's clock for the service's
              part); the process tree's memory (PSS, and the footprint with each page counted
              once, bench/tree_memory.py) two seconds later. The program then also opens it as it
              did before each lever (VARIANTS), and both open it once more on a new page
  S4 stream   the ~20,000-character answer at 100 tokens per second streamed into a new
              conversation, then into the long one, then into it once it has been read whole
              (scrolled to its start and back), in a new process on each side: page process CPU,
              the shell's CPU, the longest frame gap; the ratio long/new is what the history costs

With --opens N it measures only S5's two opens, N times on each side in turn (a fresh process
each time), and prints every figure and their medians: one open moves by ±25 % from run to run.

usage: bench/long_conversation.py [--cap SECONDS] [--opens N]
       (needs a build in build/ or VELUNOR_BUILD_DIR, and bench/install's peer; runs its own Xvfb desktop)
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import markdown_stream as ms  # noqa: E402

TITLE = "Conversa longa de referência"
MESSAGES = 200

OPEN_PROBE = """
const o = window.__open = {clicked: 0, committed: 0, shown: 0, painted: 0, origin: performance.timeOrigin};
// the conversation's last answer: the page showed a new, empty conversation before the click
const rendered = () => {
  const answers = document.querySelectorAll('[data-testid=answer]');
  return answers.length ? answers[answers.length - 1] : null;
};
document.addEventListener('click', () => { if (!o.clicked) o.clicked = performance.now(); }, true);
// its messages put into the document (React's commit), and that frame painted
new MutationObserver((_, observer) => {
  if (!o.clicked || !rendered()) return;
  observer.disconnect();
  o.committed = performance.now();
  requestAnimationFrame(() => setTimeout(() => { o.shown = performance.now(); }, 0));
}).observe(document.body, {childList: true, subtree: true});
function look() {
  const last = rendered();
  // rendered: the Markdown's elements, not the text as it stands
  if (o.clicked && last && last.querySelector('.prose-v > *')) {
    o.painted = performance.now();
    return;
  }
  requestAnimationFrame(look);
}
requestAnimationFrame(look);
"""

MARKS = """
const mark = (name) => (performance.getEntriesByName(name).at(-1) || {startTime: 0}).startTime;
return {requested: mark('conversation-requested'), received: mark('conversation-received')};
"""

# The stages of opening it, in the order they happen (page clock and the relay's wall clock).
STAGES = (
    ("click → command sent", "clicked", "requested"),
    ("command → request on the wire", "requested", "wire"),
    ("service answering", "wire", "answered"),
    ("answer → page holds it", "answered", "received"),
    ("React render and commit", "received", "committed"),
    ("layout and paint of that frame", "committed", "shown"),
    ("then the last answer as Markdown", "shown", "painted"),
)


OPEN_AFTER_MS = 1000
ROW = f"//ul[@aria-label='Conversas']//button[.//span[text()='{TITLE}']]"


def open_long(driver, relay=None, stages=None):
    """Opens the long conversation; the time from the click to its last answer painted as
    Markdown, and into `stages` (given the relay) the time of each of STAGES."""
    driver.element(ROW, wait=20)
    driver.execute(OPEN_PROBE)
    # No sooner after the page's start than a person could: the drivers' own pace differs (ours
    # reached the row 170-290 ms after the navigation began, the peer's 650-1,050 ms), and each
    # page warms its renderer in the meantime.
    since_start = driver.execute("return performance.now();")
    if since_start < OPEN_AFTER_MS:
        time.sleep((OPEN_AFTER_MS - since_start) / 1000)
    driver.click(ROW)
    end = time.time() + 60
    while time.time() < end:
        state = driver.execute("return window.__open;")
        if state["painted"] and state["shown"]:
            break
        time.sleep(0.2)
    else:
        return None
    if relay is not None and stages is not None:
        state.update(driver.execute(MARKS))
        origin = state["origin"]
        wall = [f for f in relay.fetches if f[0] * 1000 >= origin + state["clicked"] - 5]
        if wall:
            state["wire"], state["answered"] = (t * 1000 - origin for t in wall[-1])
            stages.update({name: state[b] - state[a] for name, a, b in STAGES})
    return state["painted"] - state["clicked"]


def memory(pid):
    out = subprocess.run([sys.executable, os.path.join(ms.HERE, "bench/tree_memory.py"), str(pid)],
                         capture_output=True, text=True, check=True).stdout.split()
    return int(out[0]) / 1024, int(out[1]) / 1024


def open_at(driver, url, relay=None, stages=None):
    driver.s("POST", "/url", {"url": url})
    driver.click("//nav//button[@aria-label='Chat']")
    driver.element("//textarea[@aria-label='Mensagem']")
    return open_long(driver, relay, stages)


# The program's page also opens it as it did before each lever of the opening: every answer
# rendered at once and every row at once; every row at once; the last answer waiting, like the
# others, until it is seen near. The peer opens it only as the program does by default.
VARIANTS = (
    ("eager", "answers=eager&history=whole", "every answer and row at once"),
    ("whole", "history=whole", "every row at once"),
    ("near", "answers=near", "last answer when seen near"),
)


def opens(driver, relay, url, variants=VARIANTS):
    # Opened first, as a person would after starting the program: the web process has compiled
    # nothing of the page's renderer yet and holds no earlier page, like the peer's renderer.
    # Opened after the variants it took 25-80 ms less and its tree held 150 MB more.
    stages = {"open": {}}
    opened = {"open": open_at(driver, url, relay, stages["open"])}
    time.sleep(2)
    pss, footprint = memory(driver.process.pid)
    join = "&" if "?" in url else "?"
    for key, query, _ in variants:
        stages[key] = {}
        opened[key] = open_at(driver, url + join + query, relay, stages[key])
    # And once more on a new page of the same process, which has compiled the page's code before.
    stages["again"] = {}
    opened["again"] = open_at(driver, url, relay, stages["again"])
    return {**opened, "stages": stages, "pss": pss, "footprint": footprint}


# Scrolls the opened conversation from its end to its start and back, as a person reading it
# whole would, so that its answers have been near the visible part.
READ_WHOLE = """
const done = arguments[arguments.length - 1];
const list = document.querySelector('[data-testid=message-list]');
const up = () => {
  list.scrollTop = Math.max(0, list.scrollTop - 1500);
  if (list.scrollTop > 0) return setTimeout(up, 50);
  setTimeout(() => { list.scrollTop = list.scrollHeight; setTimeout(done, 1000); }, 500);
};
up();
"""


def read_whole(driver):
    open_long(driver)
    driver.execute_async(READ_WHOLE)
    time.sleep(2)
    driver.execute("const l = document.querySelector('[data-testid=message-list]'); l.scrollTop = l.scrollHeight;")


def streams(driver, relay, url, cap):
    empty = ms.run(driver, relay, url, cap)
    long = ms.run(driver, relay, url, cap, before=lambda d: (open_long(d), time.sleep(1)))
    # The conversation holds the stream before this one as well by then.
    read = ms.run(driver, relay, url, cap, before=read_whole)
    return {"empty": empty, "long": long, "read": read}


def service():
    process = subprocess.Popen([ms.SERVICE, "--listen", "127.0.0.1:0", "--rate", str(ms.RATE), "--no-samples",
                                "--long-conversation"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    port = int(process.stdout.readline().split("http://127.0.0.1:")[1].split()[0])
    return process, ms.Relay(port)


# Each side opens the conversation in one process and streams in a fresh one: streamed after the
# variants (every answer rendered at once among them) the longest frame gap was 109-119 ms where a
# fresh process had 58-64 ms, and opened after a stream the conversation ends in its long answer.
def program(cap):
    process, relay = service()
    try:
        opened = ms.with_program(relay, lambda driver, url: opens(driver, relay, url))
        return {**opened, **ms.with_program(relay, lambda driver, url: streams(driver, relay, url, cap))}
    finally:
        process.terminate()
        process.wait()


def peer(cap, work):
    process, relay = service()
    try:
        opened = ms.with_peer(relay, f"{work}/opens", lambda driver, url: opens(driver, relay, url, variants=()))
        streamed = ms.with_peer(relay, f"{work}/streams", lambda driver, url: streams(driver, relay, url, cap))
        return {**opened, **streamed}
    finally:
        process.terminate()
        process.wait()


def opens_only(times):
    """S5's first open and the open on a new page, `times` times on each side in turn."""
    figures = {"ours": [], "peer": []}
    with tempfile.TemporaryDirectory() as work:
        for turn in range(times):
            process, relay = service()
            try:
                figures["ours"].append(ms.with_program(relay, lambda driver, url: opens(driver, relay, url, variants=())))
                figures["peer"].append(ms.with_peer(relay, f"{work}/opens{turn}",
                                                    lambda driver, url: opens(driver, relay, url, variants=())))
            finally:
                process.terminate()
                process.wait()

    def median(values):
        values = sorted(v for v in values if v is not None)
        return values[len(values) // 2] if values else None

    def cells(runs, pick):
        return " ".join(f"{pick(r):.0f}" if pick(r) is not None else "—" for r in runs)

    print(f"\nS5 opened {times} times on each side, a fresh process each time (ms, in run order)\n")
    for key, label in (("open", "first open"), ("again", "opened again on a new page")):
        mid = {side: median(r[key] for r in runs) for side, runs in figures.items()}
        for side, runs in figures.items():
            print(f"  {label}, {side}: {cells(runs, lambda r: r[key])}  median {mid[side]:.0f}")
            for stage, _, _ in STAGES:
                print(f"    {stage:<34}{cells(runs, lambda r: r['stages'][key].get(stage))}")
        print(f"  {label}: median {mid['ours']:.0f} against {mid['peer']:.0f} ms, {mid['ours'] / mid['peer']:.2f}x\n")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--cap", type=float, default=150, help="seconds to wait for a renderer to finish (default 150)")
    parser.add_argument("--opens", type=int, default=0, help="only S5's opens, this many times on each side")
    args = parser.parse_args()
    if not os.path.exists(ms.PROGRAM):
        sys.exit("build first: scripts/build")
    if not shutil.which("chromium") or not shutil.which("chromedriver"):
        sys.exit("install the peer first: bench/install")
    if not os.environ.get("VELUNOR_BENCH_INSIDE"):
        os.environ["VELUNOR_BENCH_INSIDE"] = "1"
        os.execv(os.path.join(ms.HERE, "tests/support/with-desktop"),
                 ["with-desktop", "--", sys.executable, os.path.abspath(__file__), *sys.argv[1:]])
    if args.opens:
        opens_only(args.opens)
        return
    with tempfile.TemporaryDirectory() as work:
        ours, theirs = program(args.cap), peer(args.cap, work)

    def ms_text(v):
        return f"{v:.0f} ms" if v is not None else "not painted"

    print(f"\nA conversation of {MESSAGES} messages (~300,000 characters of Markdown), Xvfb\n")
    print(f"{'':<28}{'open: click → last painted':>28}{'opened again':>14}{'tree PSS':>12}{'counted once':>14}")
    for label, r in (("program (ours)", ours), ("Chromium (peer)", theirs)):
        print(f"{label:<28}{ms_text(r['open']):>28}{ms_text(r['again']):>14}{r['pss']:>9.0f} MB"
              f"{r['footprint']:>11.0f} MB")
    print(f"\n{'stream of ~20,000 characters':<28}{'into':>8}{'page CPU':>12}{'shell CPU':>12}{'longest gap':>14}")
    for label, r in (("program (ours)", ours), ("Chromium (peer)", theirs)):
        for into in ("empty", "long", "read"):
            s = r[into]
            gap = f"{s['gap']:.0f} ms" if s["gap"] is not None else "—"
            print(f"{label:<28}{into:>8}{s['busy']:>10.1f} s{s['shell']:>10.1f} s{gap:>14}")

    print()
    for key, _, label in VARIANTS:
        print(f"{'open, program, ' + label:<46}{ms_text(ours[key]):>16}")
    columns = [("program", ours["stages"]["open"]), ("again", ours["stages"]["again"])]
    columns += [(key, ours["stages"][key]) for key, _, _ in VARIANTS if key != "eager"]
    columns += [("Chromium", theirs["stages"]["open"]), ("again", theirs["stages"]["again"])]
    print(f"\n{'opening it, by stage (ms)':<36}" + "".join(f"{name:>10}" for name, _ in columns))
    for name, _, _ in STAGES:
        # the last stage ends at an animation frame's start, before its paint: at or below 0 the
        # last answer was already rendered in the frame the stage before ended with
        cells = ["—" if name not in got else "in it" if name == STAGES[-1][0] and got[name] <= 0
                 else f"{got[name]:.0f}" for _, got in columns]
        print(f"{name:<36}" + "".join(f"{c:>10}" for c in cells))
    print()
    if ours["open"] and theirs["open"]:
        print(f"S5 open {ms_text(ours['open'])} against {ms_text(theirs['open'])}: "
              f"{ours['open'] / theirs['open']:.2f}x (target <= 0.50x)")
    if ours["again"] and theirs["again"]:
        print(f"S5 opened again {ms_text(ours['again'])} against {ms_text(theirs['again'])}: "
              f"{ours['again'] / theirs['again']:.2f}x")
    print(f"S5 tree memory with it open {ours['footprint']:.0f} MB against {theirs['footprint']:.0f} MB counted once: "
          f"{ours['footprint'] / theirs['footprint']:.2f}x; PSS {ours['pss'] / theirs['pss']:.2f}x (target <= 0.50x)")
    growth = {label: r["long"]["busy"] / r["empty"]["busy"] for label, r in (("ours", ours), ("peer", theirs))}
    print(f"S4 page CPU into the long conversation / into a new one {growth['ours']:.2f}x (target <= 1.10x); "
          f"the peer's {growth['peer']:.2f}x")
    read = {label: r["read"]["busy"] / r["empty"]["busy"] for label, r in (("ours", ours), ("peer", theirs))}
    print(f"S4 the same after reading it whole, from end to start and back {read['ours']:.2f}x; "
          f"the peer's {read['peer']:.2f}x")
    gaps = [r["long"]["gap"] for r in (ours, theirs)]
    if all(gaps):
        print(f"S4 longest frame gap into the long conversation {gaps[0]:.0f} ms against {gaps[1]:.0f} ms: "
              f"{gaps[0] / gaps[1]:.2f}x (target <= 1.00x)")


if __name__ == "__main__":
    main()
