import { useEffect, useState } from "react";

/**
 * Runs `task` once the next frame has been painted (the first animation frame runs before that
 * frame's paint, and a task posted from it runs after): work the frame need not wait for. Returns
 * a function that cancels it.
 */
export function afterPaint(task: () => void): () => void {
  let timer = 0;
  const frame = requestAnimationFrame(() => {
    timer = window.setTimeout(task);
  });
  return () => {
    cancelAnimationFrame(frame);
    clearTimeout(timer);
  };
}

/** True while `ready` is, but for a `ready` that turns true, only from the frame after the one
 *  that showed it. True from the start when `ready` already is. */
export function useReadyAfterPaint(ready: boolean): boolean {
  const [painted, setPainted] = useState(ready);
  useEffect(() => {
    if (!ready && painted) setPainted(false);
    else if (ready && !painted) return afterPaint(() => setPainted(true));
  }, [ready, painted]);
  return ready && painted;
}
