import { installFakeBridge } from "./testing/fakeBridge";

// The module asks as it is evaluated, so each case evaluates a fresh copy of it.
async function evaluateFirstAsks() {
  vi.resetModules();
  const module = await import("./firstAsks");
  let known = false;
  void module.firstScreenKnown.then(() => (known = true));
  return { module, known: () => known };
}

describe("the page's first asks", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it("the main window's first screen waits for the session check, and no longer than its bound", async () => {
    const bridge = installFakeBridge("main").answer("api_get", { name: "Ana", email: "ana@x.com" });
    const status = bridge.hold("session_status");
    const { module, known } = await evaluateFirstAsks();
    expect(bridge.calls.map((c) => c.cmd)).toEqual(["session_status", "api_get"]);

    await vi.advanceTimersByTimeAsync(module.FIRST_SCREEN_WAIT_MS - 1);
    expect(known()).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(known()).toBe(true);
    await status.resolve({ has_session: true, base: "https://svc.test" });
  });

  it("signed in, the first screen is known once both answers came, whichever came first", async () => {
    const bridge = installFakeBridge("main");
    const status = bridge.hold("session_status");
    const user = bridge.hold("api_get");
    const { known } = await evaluateFirstAsks();
    await user.resolve({ name: "Ana", email: "ana@x.com" });
    expect(known()).toBe(false);
    await status.resolve({ has_session: true, base: "https://svc.test" });
    expect(known()).toBe(true);
    expect(bridge.calls).toEqual([
      { cmd: "session_status", args: {} },
      { cmd: "api_get", args: { path: "/auth/me" } },
    ]);
  });

  it("signed out, the first screen does not wait for the user's record, and its refusal goes unheard", async () => {
    const bridge = installFakeBridge("main");
    const status = bridge.hold("session_status");
    const user = bridge.hold("api_get");
    const { known } = await evaluateFirstAsks();
    await status.resolve({ has_session: false, base: "https://svc.test" });
    expect(known()).toBe(true);
    await user.reject({ status: 401, message: "Não autenticado" });
  });

  it("the quick-ask window asks nothing and renders at once", async () => {
    const bridge = installFakeBridge("quickask");
    const { known } = await evaluateFirstAsks();
    await vi.advanceTimersByTimeAsync(0);
    expect(known()).toBe(true);
    expect(bridge.calls).toEqual([]);
  });
});
