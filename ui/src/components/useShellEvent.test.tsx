import { act, renderHook } from "@testing-library/react";
import type { Unlisten } from "../bindings";
import { useShellEvent } from "./useShellEvent";

/** A subscription whose confirmation the test releases, counting live listeners. */
function slowSubscription() {
  const live = new Set<(n: number) => void>();
  let confirm: () => void = () => {};
  const subscribe = (handler: (n: number) => void): Promise<Unlisten> => {
    live.add(handler);
    return new Promise((resolve) => {
      confirm = () => resolve(() => live.delete(handler));
    });
  };
  return { live, subscribe, confirm: () => act(async () => confirm()) };
}

describe("useShellEvent", () => {
  it("calls the latest handler while active and stops when inactive", async () => {
    const events = slowSubscription();
    const seen: string[] = [];
    const { rerender } = renderHook(({ tag, active }) => useShellEvent(events.subscribe, (n) => seen.push(`${tag}${n}`), active), {
      initialProps: { tag: "a", active: true },
    });
    await events.confirm();
    rerender({ tag: "b", active: true });
    for (const handler of events.live) handler(1);
    expect(seen).toEqual(["b1"]);

    rerender({ tag: "b", active: false });
    expect(events.live.size).toBe(0);
  });

  it("stops a listener whose confirmation arrives after the component is gone", async () => {
    const events = slowSubscription();
    const { unmount } = renderHook(() => useShellEvent(events.subscribe, () => {}));
    unmount();
    expect(events.live.size).toBe(1);
    await events.confirm();
    expect(events.live.size).toBe(0);
  });
});
