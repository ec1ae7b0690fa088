import { installFakeBridge } from "../../testing/fakeBridge";
import { SessionStore, startSessionCheck } from "./session";

const ME = { name: "Ana", email: "ana@x.com" };

describe("SessionStore", () => {
  it("a start aborted before its answers came leaves the phase as it is", async () => {
    const bridge = installFakeBridge()
      .answer("session_status", { has_session: true, base: "https://svc.test" })
      .answer("api_get", ME);
    const status = bridge.hold("session_status");
    const store = new SessionStore();
    const stop = new AbortController();
    const started = store.start(stop.signal);
    stop.abort();
    await status.resolve({ has_session: true, base: "https://svc.test" });
    await started;
    expect(store.getState()).toEqual({ phase: "loading", me: null });
  });

  it("takes the check begun as the page started, once: a later start asks the shell again", async () => {
    const bridge = installFakeBridge()
      .answer("session_status", { has_session: true, base: "https://svc.test" })
      .answer("api_get", ME);
    const status = bridge.hold("session_status");
    startSessionCheck();
    expect(bridge.calls.map((c) => c.cmd)).toEqual(["session_status"]);
    const store = new SessionStore();
    const started = store.start();
    await status.resolve({ has_session: true, base: "https://svc.test" });
    await started;
    expect(store.getState()).toEqual({ phase: "ready", me: ME });
    expect(bridge.calls.map((c) => c.cmd)).toEqual(["session_status", "api_get"]);

    await new SessionStore().start();
    expect(bridge.calls.map((c) => c.cmd)).toEqual(["session_status", "api_get", "session_status", "api_get"]);
  });

  it("signs out even when the shell's logout fails, forgetting the account before the sign-in screen shows", async () => {
    installFakeBridge().fail("logout", "sem ponte");
    const store = new SessionStore();
    store.signedIn(ME);
    const seen: string[] = [];
    await store.signOut(() => seen.push(store.getState().phase));
    expect(seen).toEqual(["ready"]);
    expect(store.getState()).toEqual({ phase: "login", me: null });
  });
});
