import { useEffect, useRef, type RefObject } from "react";

/**
 * True while the component is mounted. Work that finishes later (a request, a timer) checks it
 * before touching state, so a result that arrives after the view was left changes nothing.
 * Declare it before the effects that start such work.
 */
export function useAlive(): RefObject<boolean> {
  const alive = useRef(false);
  useEffect(() => {
    alive.current = true;
    return () => {
      alive.current = false;
    };
  }, []);
  return alive;
}
