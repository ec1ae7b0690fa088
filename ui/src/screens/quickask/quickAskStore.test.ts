import { LAST_MODEL_KEY } from "../../bindings";
import { FakeChannel, installFakeBridge, type FakeBridge } from "../../testing/fakeBridge";
import { QuickAskStore } from "./quickAskStore";

function signedIn(): FakeBridge {
  return installFakeBridge("quickask")
    .answer("session_status", { has_session: true, base: "https://svc.test" })
    .answer("api_get", { data: [{ id: "m/first" }] })
    .answer("api_post", { id: 41 })
    .answer("chat_stream", null)
    .answer("plugin:window|set_size", null);
}

const token = (text: string) => FakeChannel.created.at(-1)!.onmessage({ type: "token", text });

beforeEach(() => localStorage.clear());

describe("QuickAskStore", () => {
  it("creates the conversation on the first question, empties the prompt once it exists and streams the answer", async () => {
    localStorage.setItem(LAST_MODEL_KEY, "m/stored");
    const bridge = signedIn();
    const creation = bridge.hold("api_post");
    const answer = bridge.hold("chat_stream");
    const store = new QuickAskStore();
    store.setQuestion("  Oi  ");

    const asked = store.submit();
    expect(store.getState()).toMatchObject({ generating: true, expanded: true, question: "  Oi  " });
    await creation.resolve({ id: 41 });
    expect(store.getState()).toMatchObject({ conversation: 41, question: "" });
    token("Olá");
    token("!");
    expect(store.getState().answer).toBe("Olá!");
    await answer.resolve(null);
    await asked;
    expect(store.getState()).toMatchObject({ generating: false, error: "", answer: "Olá!" });
    expect(bridge.argsOf("api_post")[0]).toMatchObject({ body: { model: "m/stored" } });
    expect(bridge.argsOf("chat_stream")[0]).toMatchObject({ conversationId: 41, content: "Oi" });
  });

  it("a reset while the conversation is made keeps the new session apart from it", async () => {
    const bridge = signedIn();
    const creation = bridge.hold("api_post");
    const store = new QuickAskStore();
    store.setQuestion("Primeira");
    const asked = store.submit();
    await vi.waitFor(() => expect(bridge.argsOf("api_post")).toHaveLength(1));

    store.reset();
    store.setQuestion("Segunda, ainda digitando");
    await creation.resolve({ id: 41 });
    await asked;

    // The old question still gets its answer, but the new session neither adopts its
    // conversation nor loses what the user is typing.
    expect(bridge.argsOf("chat_stream")[0]).toMatchObject({ conversationId: 41, content: "Primeira" });
    expect(store.getState()).toMatchObject({ conversation: null, question: "Segunda, ainda digitando" });
  });

  it("a failed creation keeps the question; the next try creates the conversation and streams into it", async () => {
    const bridge = signedIn().fail("api_post", { status: 400, message: "Modelo não permitido" });
    const store = new QuickAskStore();
    store.setQuestion("Primeira");
    await store.submit();
    expect(store.getState()).toMatchObject({ error: "Modelo não permitido", conversation: null, question: "Primeira" });
    expect(bridge.argsOf("chat_stream")).toEqual([]);

    bridge.answer("api_post", { id: 42 });
    await store.submit();
    expect(store.getState()).toMatchObject({ error: "", conversation: 42, question: "" });
    expect(bridge.argsOf("api_post")).toHaveLength(2);
    expect(bridge.argsOf("chat_stream")[0]).toMatchObject({ conversationId: 42, content: "Primeira" });
  });

  it("hides on focus loss only while no question is in progress", async () => {
    const bridge = signedIn().answer("hide_quickask", null);
    const answer = bridge.hold("chat_stream");
    const store = new QuickAskStore();
    store.setQuestion("Oi");
    const asked = store.submit();
    store.blurred();
    expect(bridge.argsOf("hide_quickask")).toHaveLength(0);
    await vi.waitFor(() => expect(bridge.argsOf("chat_stream")).toHaveLength(1));
    await answer.resolve(null);
    await asked;
    store.blurred();
    expect(bridge.argsOf("hide_quickask")).toHaveLength(1);
  });
});
