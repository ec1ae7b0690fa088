import { useEffect } from "react";

const reported = new Set<string>();

/**
 * Marks, once per page load, the moment the calling view has first been painted: a performance
 * mark of that name, and a console line "<name> <epoch ms>" that start-time benchmarks read from
 * the browser's log (the shell copies console lines only when VELUNOR_CONSOLE is set).
 */
export function useFirstPaintMark(name: string) {
  useEffect(() => {
    if (reported.has(name)) return;
    reported.add(name);
    // The first animation frame after the commit runs before that frame's paint; a task posted
    // from it runs once the frame has been painted.
    requestAnimationFrame(() =>
      setTimeout(() => {
        performance.mark(name);
        console.info(`${name} ${Math.round(performance.timeOrigin + performance.now())}`);
      }, 0),
    );
  }, [name]);
}
