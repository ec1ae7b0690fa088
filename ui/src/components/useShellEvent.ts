import { useEffect, useRef } from "react";
import type { Unlisten } from "../bindings";

/**
 * Listens for a shell event while `active` is true, through one of the `on…` functions of
 * bindings/. The listener is stopped when `active` turns false or the component goes away, also
 * when that happens before the shell has confirmed the subscription (then it is stopped as soon
 * as it arrives). The latest `handler` is always the one called.
 */
export function useShellEvent<T>(
  subscribe: (handler: (payload: T) => void) => Promise<Unlisten>,
  handler: (payload: T) => void,
  active = true,
): void {
  const latest = useRef(handler);
  useEffect(() => {
    latest.current = handler;
  });

  useEffect(() => {
    if (!active) return;
    let stopped = false;
    let unlisten: Unlisten | undefined;
    subscribe((payload) => latest.current(payload)).then(
      (stop) => {
        if (stopped) stop();
        else unlisten = stop;
      },
      () => {},
    );
    return () => {
      stopped = true;
      unlisten?.();
    };
  }, [subscribe, active]);
}
