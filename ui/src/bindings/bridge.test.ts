import { installFakeBridge } from "../testing/fakeBridge";
import { invoke, listen, NO_BRIDGE, windowLabel } from "./bridge";
import { onOpenConversation } from "./events";

describe("bridge", () => {
  it("refuses calls with a plain message when the page runs outside the shell", async () => {
    expect(windowLabel()).toBe("main");
    await expect(invoke("session_status")).rejects.toBe(NO_BRIDGE);
    await expect(listen("x", () => {})).rejects.toBe(NO_BRIDGE);
  });

  it("hands listeners the event's payload and stops with the returned function", async () => {
    const bridge = installFakeBridge("quickask");
    expect(windowLabel()).toBe("quickask");
    const seen: unknown[] = [];
    const stop = await listen("quickask:focus", (p) => seen.push(p));
    await bridge.deliver("quickask:focus", { a: 1 });
    stop();
    await bridge.deliver("quickask:focus", { a: 2 });
    expect(seen).toEqual([{ a: 1 }]);
  });

  it("passes on only hand-overs that carry a numeric conversation id", async () => {
    const bridge = installFakeBridge();
    const ids: number[] = [];
    await onOpenConversation((id) => ids.push(id));
    for (const payload of [{ id: 5 }, { id: "6" }, null, {}]) await bridge.deliver("open-conversation", payload);
    expect(ids).toEqual([5]);
  });
});
