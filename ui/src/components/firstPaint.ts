import { useEffect } from "react";
import { afterPaint } from "./afterPaint";
import { markPainted } from "./benchSwitches";

const reported = new Set<string>();

/** Marks, once per page load, the moment the calling view has first been painted
 *  (`markPainted`: the start-time benchmark's mark and console line). */
export function useFirstPaintMark(name: string) {
  useEffect(() => {
    if (reported.has(name)) return;
    reported.add(name);
    afterPaint(() => markPainted(name));
  }, [name]);
}
