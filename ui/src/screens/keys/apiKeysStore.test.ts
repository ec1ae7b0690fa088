import type { ApiKeyInfo } from "../../bindings";
import { installFakeBridge } from "../../testing/fakeBridge";
import { ApiKeysStore, COPIED_MS, INVALID_CAP } from "./apiKeysStore";

const KEY: ApiKeyInfo = {
  id: 7,
  label: "produção",
  key_prefix: "vlr-ab12",
  is_active: true,
  weekly_spend_cap_usd: 12.5,
  week_spend_usd: 1,
};

function service() {
  return installFakeBridge()
    .answer("api_get", [KEY])
    .answer("api_post", { ...KEY, id: 8, key: "vlr-new1-0123" })
    .answer("api_patch", null)
    .answer("plugin:clipboard-manager|write_text", null);
}

describe("ApiKeysStore", () => {
  it("creates one key for a double submit, shows it once, clears the label and lists again", async () => {
    const bridge = service();
    const creation = bridge.hold("api_post");
    const store = new ApiKeysStore();
    store.setLabel("  chatbot ");
    const first = store.create();
    const second = store.create();
    expect(store.getState().creating).toBe(true);
    await creation.resolve({ ...KEY, id: 8, key: "vlr-new1-0123" });
    await Promise.all([first, second]);

    expect(bridge.argsOf("api_post")).toEqual([{ path: "/me/api_keys", body: { label: "chatbot" } }]);
    expect(store.getState()).toMatchObject({ creating: false, label: "", keys: [KEY] });
    expect(store.getState().created?.key).toBe("vlr-new1-0123");
  });

  it("reads Copiado! for a moment after the copy, and forgets the moment when the view goes", async () => {
    vi.useFakeTimers();
    try {
      const bridge = service();
      const store = new ApiKeysStore();
      await store.create();
      await store.copy();
      expect(bridge.argsOf("plugin:clipboard-manager|write_text")).toEqual([{ text: "vlr-new1-0123", secret: true }]);
      expect(store.getState().copied).toBe(true);
      vi.advanceTimersByTime(COPIED_MS);
      expect(store.getState().copied).toBe(false);

      await store.copy();
      store.dispose();
      expect(vi.getTimerCount()).toBe(0);
    } finally {
      vi.useRealTimers();
    }
  });

  it("keeps the cap editor open on a refused cap and closes it once the cap is saved", async () => {
    const bridge = service();
    const store = new ApiKeysStore();
    store.startEditing(KEY);
    expect(store.getState()).toMatchObject({ editing: 7, capText: "12.5" });

    store.setCapText("-3");
    await store.saveCap();
    expect(store.getState()).toMatchObject({ editing: 7, error: INVALID_CAP });
    await store.saveCap(true);
    expect(bridge.argsOf("api_patch")).toEqual([]);

    store.setCapText(" ");
    await store.saveCap();
    expect(bridge.argsOf("api_patch")).toEqual([{ path: "/me/api_keys/7", body: { weekly_spend_cap_usd: null } }]);
    expect(store.getState()).toMatchObject({ editing: null, keys: [KEY] });
  });
});
