import { useEffect, useState, type RefObject } from "react";
import { afterPaint } from "../../components/afterPaint";
import { BENCH_SWITCHES } from "../../components/benchSwitches";
import { ANSWER_RENDERED } from "../../components/markdown/MarkdownView";
import type { DisplayMessage } from "./displayMessage";
import { usePrinting } from "./printing";

/** How many of an opened conversation's last messages its first frame shows. */
export const FIRST_SHOWN = 20;

// How long the rest of an opened conversation waits for an answer in view to render.
const JOIN_WAIT_MS = 500;

/**
 * Where the list starts: an opened conversation of many messages first shows its last
 * `FIRST_SHOWN`, which is what can be seen of it, and the rest joins once the answer in view has
 * been rendered and painted (or half a second has passed): adding the rest is the page's longest
 * task of the opening, and the reader is looking at the end. A conversation that grows by a
 * message or an answer shows whatever it showed. A conversation being printed shows all of it.
 */
export function useShownFrom(messages: DisplayMessage[], list: RefObject<HTMLElement | null>): number {
  const printing = usePrinting();
  const first = messages[0];
  const [shown, setShown] = useState(() => ({ first, from: startOf(messages) }));
  let from = shown.from;
  if (shown.first !== first) {
    // Another conversation: derived while rendering, so that its first frame is already the short one.
    from = startOf(messages);
    setShown({ first, from });
  }

  useEffect(() => {
    if (from === 0) return;
    const join = () => setShown((s) => (s.first === first ? { first, from: 0 } : s));
    const el = list.current;
    // Answers rendered at once (lately seen, or no renderer yet) leave nothing to wait for.
    if (!el?.querySelector("[data-answer-pending]")) return afterPaint(join);
    let cancelPaint = () => {};
    const rendered = () => {
      clearTimeout(timer);
      cancelPaint = afterPaint(join);
    };
    const timer = setTimeout(() => {
      el.removeEventListener(ANSWER_RENDERED, rendered);
      join();
    }, JOIN_WAIT_MS);
    el.addEventListener(ANSWER_RENDERED, rendered, { once: true });
    return () => {
      clearTimeout(timer);
      el.removeEventListener(ANSWER_RENDERED, rendered);
      cancelPaint();
    };
  }, [first, from, list]);

  return printing ? 0 : from;
}

function startOf(messages: DisplayMessage[]): number {
  return BENCH_SWITCHES.historyWhole ? 0 : Math.max(0, messages.length - FIRST_SHOWN);
}
