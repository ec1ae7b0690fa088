import type { ModelPolicy } from "../../bindings";
import { installFakeBridge } from "../../testing/fakeBridge";
import { policyStatus } from "../../testing/records";
import { capApproximation, GovernanceStore, INVALID_CAP, SAVED } from "./governanceStore";

const POLICY: ModelPolicy = {
  enabled: true,
  mode: "denylist",
  allowed_providers: ["aurora"],
  denied_providers: ["cerrado"],
  allowed_models: [],
  denied_models: ["boreal/nimbo-pro"],
  monthly_spend_cap_usd: 20,
};

function loaded(rate: number | null = 5.1) {
  const bridge = installFakeBridge()
    .answer("api_get", ({ path }: { path?: unknown }) =>
      path === "/me/policy" ? policyStatus(12.3456, { ...POLICY, rate }) : { providers: [], models: [] },
    )
    .answer("api_put", null);
  const store = new GovernanceStore();
  return { bridge, store, ready: store.load() };
}

describe("GovernanceStore", () => {
  it("shows the cap in reais and saves it, with all four lists whatever the mode, in dollars", async () => {
    const { bridge, store, ready } = loaded();
    await ready;
    expect(store.getState()).toMatchObject({ capText: "102", rate: 5.1, monthSpend: 12.3456, mode: "denylist" });

    store.setMode("allowlist");
    store.toggle("allowed_providers", "boreal");
    store.toggle("denied_models", "boreal/nimbo-pro");
    store.setCapText("100");
    await store.save();
    expect(bridge.argsOf("api_put")[0].body).toEqual({
      ...POLICY,
      mode: "allowlist",
      allowed_providers: ["aurora", "boreal"],
      denied_models: [],
      monthly_spend_cap_usd: 19.61,
    });
    expect(store.getState()).toMatchObject({ saving: false, saved: SAVED, saveError: "" });
  });

  it.each([
    ["a negative cap", "-1", false],
    ["text the number field cannot read", "", true],
  ])("refuses %s without asking the service", async (_, text, unreadable) => {
    const { bridge, store, ready } = loaded();
    await ready;
    await store.save();
    store.setCapText(text);
    await store.save(unreadable);
    expect(bridge.argsOf("api_put")).toHaveLength(1);
    expect(store.getState()).toMatchObject({ saving: false, saved: "", saveError: INVALID_CAP });
  });

  it("keeps the form unshown when the policy cannot be loaded", async () => {
    installFakeBridge().fail("api_get", { status: 500, message: "Erro 500" });
    const store = new GovernanceStore();
    await store.load();
    expect(store.getState()).toMatchObject({ catalog: null, loadError: "Erro 500" });
  });

  it.each([
    ["100", 5.1, "≈ US$ 19.61 — a"],
    ["0", 5.1, "A"],
    ["", 5.1, "A"],
    ["100", null, "A"],
  ])("the cap line for %j at rate %s begins %j", (text, rate, start) =>
    expect(capApproximation(text, rate)).toBe(start),
  );
});
