import { useEffect, useState } from "react";
import { afterPaint } from "../../components/afterPaint";
import { BENCH_SWITCHES } from "../../components/benchSwitches";
import type { DisplayMessage } from "./displayMessage";

/** How many of an opened conversation's last messages its first frame shows. */
export const FIRST_SHOWN = 20;

/**
 * Where the list starts: an opened conversation of many messages first shows its last
 * `FIRST_SHOWN`, which is what can be seen of it, and the rest joins once that frame has been
 * painted. A conversation that grows by a message or an answer shows whatever it showed.
 */
export function useShownFrom(messages: DisplayMessage[]): number {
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
    return afterPaint(() => setShown((s) => (s.first === first ? { first, from: 0 } : s)));
  }, [first, from]);

  return from;
}

function startOf(messages: DisplayMessage[]): number {
  return BENCH_SWITCHES.historyWhole ? 0 : Math.max(0, messages.length - FIRST_SHOWN);
}
