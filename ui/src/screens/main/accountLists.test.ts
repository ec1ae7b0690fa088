import { installFakeBridge } from "../../testing/fakeBridge";
import { policyStatus } from "../../testing/records";
import { AccountListsStore, RELOAD_AFTER_ANSWER_MS } from "./accountLists";

const LIST = [{ id: 1, title: "Férias", model: "m/a", updated_at: "2026-01-01T00:00:00Z" }];

describe("AccountListsStore", () => {
  it("hands the models on; a failed reload keeps its list; signing out forgets all but the models", async () => {
    const bridge = installFakeBridge().answer("api_get", ({ path }: { path?: unknown }) => {
      if (path === "/v1/models") return { data: [{ id: "m/a" }] };
      if (path === "/app/conversations") return { items: LIST };
      return policyStatus(1.5);
    });
    const store = new AccountListsStore();
    const handed = vi.fn();
    store.load(handed);
    await vi.waitFor(() => expect(store.getState().policy).not.toBeNull());
    expect(handed).toHaveBeenCalledWith(["m/a"]);
    expect(store.getState().conversations).toEqual(LIST);

    bridge.fail("api_get", { status: 500, message: "fora do ar" });
    store.answered();
    await new Promise((settled) => setTimeout(settled, RELOAD_AFTER_ANSWER_MS + 10));
    expect(store.getState()).toMatchObject({ conversations: LIST, policy: policyStatus(1.5) });

    store.forget();
    expect(store.getState()).toEqual({ models: ["m/a"], conversations: [], policy: null });
  });

  it("reloads the lists once, a moment after answers that end close together, and not after a sign-out", async () => {
    vi.useFakeTimers();
    try {
      const bridge = installFakeBridge().answer("api_get", ({ path }: { path?: unknown }) =>
        path === "/app/conversations" ? { items: LIST } : policyStatus(2),
      );
      const store = new AccountListsStore();
      const asked = () => bridge.argsOf("api_get").length;

      store.answered();
      store.answered();
      expect(asked()).toBe(0);
      await vi.advanceTimersByTimeAsync(RELOAD_AFTER_ANSWER_MS);
      expect(asked()).toBe(2);
      expect(store.getState().conversations).toEqual(LIST);

      store.answered();
      store.forget();
      await vi.advanceTimersByTimeAsync(RELOAD_AFTER_ANSWER_MS);
      expect(asked()).toBe(2);
      expect(store.getState().conversations).toEqual([]);
    } finally {
      vi.useRealTimers();
    }
  });
});
