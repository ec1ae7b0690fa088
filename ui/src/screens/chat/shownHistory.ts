import { useEffect, useState } from "react";
import { afterPaint } from "../../components/afterPaint";
import type { DisplayMessage } from "./displayMessage";

/** How many of an opened conversation's last messages its first frame shows. */
export const FIRST_SHOWN = 20;
// `?history=whole` in the page address shows an opened conversation whole at once, as before;
// the long-conversation benchmark opens it both ways in one run.
const WHOLE = new URLSearchParams(window.location.search).get("history") === "whole";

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
  return WHOLE ? 0 : Math.max(0, messages.length - FIRST_SHOWN);
}
