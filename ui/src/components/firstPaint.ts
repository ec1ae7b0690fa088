import { useEffect } from "react";
import { afterPaint } from "./afterPaint";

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
    afterPaint(() => {
      performance.mark(name);
      console.info(`${name} ${Math.round(performance.timeOrigin + performance.now())}`);
    });
  }, [name]);
}
