// The conversation store's rules, tested without rendering. One file past the usual length:
// every case drives the same store through the same fake bridge, grouped by what it covers.
import { LAST_MODEL_KEY } from "../../bindings";
import { FakeChannel, installFakeBridge, type FakeBridge } from "../../testing/fakeBridge";
import { CONSENT_CANCELLED, ConversationStore, SLOW_UPLOAD_MS } from "./conversationStore";

const CONSENT = {
  status: 409,
  message: "Conflito",
  detail: {
    needs_consent: true,
    current_model: "cerrado/ipe-70b",
    ocr_model: "boreal/nimbo-flash",
    attachments: [{ id: 31, file_name: "nota.pdf", size_bytes: 2048, estimate: { brl_low: 0.1, brl_high: 0.2 } }],
  },
};

/** A store on a new conversation, its model chosen, talking to a fake service that creates
 *  conversation 7 and uploads each path as the attachment 30 + its number of uploads so far. */
function setUp(): { bridge: FakeBridge; store: ConversationStore; events: { unauthorized: number; answered: number } } {
  let uploads = 0;
  const bridge = installFakeBridge()
    .answer("api_post", { id: 7 })
    .answer("upload_attachment", ({ path }: { path?: unknown }) => ({
      id: 30 + ++uploads,
      file_name: String(path).split("/").pop(),
      size_bytes: 100,
    }))
    .answer("api_get", { brl_low: 0.1, brl_high: 0.2 })
    .answer("api_delete", null)
    .answer("chat_stream", null);
  const events = { unauthorized: 0, answered: 0 };
  const store = new ConversationStore({
    onUnauthorized: () => events.unauthorized++,
    onAnswered: () => events.answered++,
  });
  store.chooseModel(["m/a", "m/b"]);
  return { bridge, store, events };
}

// The arguments of every chat_stream call, without the channel.
const streamArgs = (bridge: FakeBridge) =>
  bridge.argsOf("chat_stream").map((args) => Object.fromEntries(Object.entries(args).filter(([k]) => k !== "onEvent")));

const roles = (store: ConversationStore) =>
  store.getState().messages.map((m) => `${m.role}:${m.content}${m.pending ? "…" : ""}`);

// An answer written here by the model picked in setUp.
const ANSWER_OF_M_A = { role: "assistant", model: "m/a", createdAt: expect.any(String) };

describe("sending", () => {
  it("creates the conversation with the chosen model, remembers it, and sends with no attachment ids as null", async () => {
    const { bridge, store, events } = setUp();
    await store.send("Olá");

    expect(bridge.argsOf("api_post")).toStrictEqual([{ path: "/app/conversations", body: { model: "m/a", title: null } }]);
    expect(window.localStorage.getItem(LAST_MODEL_KEY)).toBe("m/a");
    expect(streamArgs(bridge)).toStrictEqual([
      { conversationId: 7, content: "Olá", attachmentIds: null, consentAutoRoute: false },
    ]);
    expect(store.getState()).toMatchObject({ selectedId: 7, modelLocked: true, streaming: false, error: "" });
    expect(events.answered).toBe(1);
  });

  it("appends tokens and reasoning to the last message while streaming, then marks it finished", async () => {
    const { bridge, store } = setUp();
    const stream = bridge.hold("chat_stream");
    const sent = store.send("Oi");
    await vi.waitFor(() => expect(FakeChannel.created).toHaveLength(1));
    expect(roles(store)).toEqual(["user:Oi", "assistant:…"]);
    expect(store.getState().streaming).toBe(true);

    const channel = FakeChannel.created[0];
    channel.onmessage({ type: "reasoning", text: "pensando" });
    channel.onmessage({ type: "token", text: "Olá" });
    channel.onmessage({ type: "token", text: ", tudo bem?" });
    const before = store.getState().messages[0];
    expect(roles(store)).toEqual(["user:Oi", "assistant:Olá, tudo bem?…"]);
    expect(store.getState().messages[1].reasoning).toBe("pensando");
    expect(store.getState().messages[0]).toBe(before); // only the last message is replaced

    await stream.resolve(null);
    await sent;
    expect(roles(store)).toEqual(["user:Oi", "assistant:Olá, tudo bem?"]);
  });

  it("tells listeners of streamed pieces once before the next repaint, and of other changes at once; the list only of those", async () => {
    const { bridge, store } = setUp();
    const stream = bridge.hold("chat_stream");
    const sent = store.send("Oi");
    await vi.waitFor(() => expect(FakeChannel.created).toHaveLength(1));
    let told = 0;
    let toldList = 0;
    store.subscribe(() => told++);
    store.subscribeList(() => toldList++);
    const nextFrame = () => new Promise((resolve) => requestAnimationFrame(resolve));

    for (const text of ["Um", ", dois", ", três"]) FakeChannel.created[0].onmessage({ type: "token", text });
    expect(told).toBe(0);
    expect(roles(store)).toEqual(["user:Oi", "assistant:Um, dois, três…"]);
    await nextFrame();
    expect(told).toBe(1);
    // The list is never told of pieces, only of the other changes.
    expect(toldList).toBe(0);

    // A change that is not a piece is told at once, and takes the pending repaint's news with it.
    FakeChannel.created[0].onmessage({ type: "token", text: "." });
    store.setModel("m/b");
    expect([told, toldList]).toEqual([2, 1]);
    await nextFrame();
    expect([told, toldList]).toEqual([2, 1]);

    await stream.resolve(null);
    await sent;
    expect(roles(store)).toEqual(["user:Oi", "assistant:Um, dois, três."]);
  });

  it("refuses a send while an answer streams", async () => {
    const { bridge, store } = setUp();
    const stream = bridge.hold("chat_stream");
    const first = store.send("um");
    await store.send("dois");
    await stream.resolve(null);
    await first;
    expect(streamArgs(bridge).map((a) => a.content)).toEqual(["um"]);
    expect(roles(store)).toEqual(["user:um", "assistant:"]);
  });

  it("takes the strip's files with the message and sends their ids", async () => {
    const { bridge, store } = setUp();
    await store.fileDrop({ type: "drop", paths: ["/tmp/a.txt", "/tmp/b.txt"] });
    await store.send("Resuma");
    expect(streamArgs(bridge)[0].attachmentIds).toEqual([31, 32]);
    expect(store.getState().attachments).toEqual([]);
    expect(store.getState().messages[0].attachments?.map((a) => a.file_name)).toEqual(["a.txt", "b.txt"]);
  });

  it.each([
    ["before any text: the empty answer goes", [], ["user:Oi"]],
    ["after some text: the partial answer stays", ["Come", "ço"], ["user:Oi", "assistant:Começo"]],
  ])("a stream that fails %s, and the banner shows why", async (_, tokens, shown) => {
    const { bridge, store, events } = setUp();
    const stream = bridge.hold("chat_stream");
    const sent = store.send("Oi");
    await vi.waitFor(() => expect(FakeChannel.created).toHaveLength(1));
    for (const text of tokens) FakeChannel.created[0].onmessage({ type: "token", text });
    await stream.reject({ status: 0, message: "Falha de conexão: a resposta foi interrompida" });
    await sent;

    expect(roles(store)).toEqual(shown);
    expect(store.getState()).toMatchObject({ error: "Falha de conexão: a resposta foi interrompida", streaming: false });
    expect(events).toEqual({ unauthorized: 0, answered: 0 });
  });

  it("a 401 asks for the sign-in and shows the message", async () => {
    const { bridge, store, events } = setUp();
    bridge.fail("chat_stream", { status: 401, message: "Não autenticado" });
    await store.send("Oi");
    expect(events.unauthorized).toBe(1);
    expect(store.getState().error).toBe("Não autenticado");
  });

  it("a failed creation shows its message and sends nothing", async () => {
    const { bridge, store } = setUp();
    bridge.fail("api_post", { status: 403, message: "Modelo bloqueado" });
    await store.send("Oi");
    expect(bridge.argsOf("chat_stream")).toHaveLength(0);
    expect(store.getState()).toMatchObject({ selectedId: null, modelLocked: false, error: "Modelo bloqueado" });
  });

  it("dates what is sent here by the page's clock and what is opened by the service's, with each answer's model", async () => {
    vi.useFakeTimers({ toFake: ["Date"] });
    vi.setSystemTime(new Date("2026-12-18T00:40:00Z"));
    const { bridge, store } = setUp();
    await store.send("Oi");
    expect(store.getState().messages).toMatchObject([
      { role: "user", createdAt: "2026-12-18T00:40:00.000Z" },
      { role: "assistant", createdAt: "2026-12-18T00:40:00.000Z", model: "m/a" },
    ]);

    bridge.answer("api_get", {
      model: "m/b",
      messages: [
        { role: "user", content: "antiga", created_at: "2026-01-05T12:00:00Z" },
        { role: "assistant", content: "resposta", created_at: "2026-01-05T12:00:09Z", model: "m/c" },
        { role: "assistant", content: "sem data", created_at: null, model: null },
      ],
    });
    await store.open(3);
    expect(store.getState().messages).toStrictEqual([
      { role: "user", content: "antiga", createdAt: "2026-01-05T12:00:00Z" },
      { role: "assistant", content: "resposta", createdAt: "2026-01-05T12:00:09Z", model: "m/c" },
      { role: "assistant", content: "sem data" },
    ]);
  });

  it("tokens of a stream the user has left do not reach the conversation now shown", async () => {
    const { bridge, store } = setUp();
    bridge.answer("api_get", { model: "m/b", messages: [{ role: "user", content: "antiga" }] });
    const stream = bridge.hold("chat_stream");
    const sent = store.send("Oi");
    await vi.waitFor(() => expect(FakeChannel.created).toHaveLength(1));
    await store.open(3);
    FakeChannel.created[0].onmessage({ type: "token", text: "perdido" });
    await stream.reject({ status: 500, message: "Erro 500" });
    await sent;
    expect(roles(store)).toEqual(["user:antiga"]);
    expect(store.getState()).toMatchObject({ selectedId: 3, error: "", streaming: false });
  });
});

describe("stopping an answer", () => {
  async function streaming() {
    const setup = setUp();
    const stream = setup.bridge.hold("chat_stream");
    const sent = setup.store.send("Conte uma história");
    await vi.waitFor(() => expect(FakeChannel.created).toHaveLength(1));
    const channel = FakeChannel.created[0];
    channel.onmessage({ type: "token", text: "Era uma" });
    return { ...setup, stream, sent, channel };
  }
  const last = (store: ConversationStore) => store.getState().messages.at(-1)!;

  it("keeps the text, notes the interruption, and takes the next message at once", async () => {
    const { bridge, store, stream, sent, channel, events } = await streaming();
    bridge.answer("stop_transfer", true);
    store.stop();
    expect(store.getState().streaming).toBe(false);
    expect(bridge.argsOf("stop_transfer")).toStrictEqual([{ channel }]);

    // What the shell received before the transfer ended still arrives, then the call settles.
    channel.onmessage({ type: "token", text: " vez" });
    await stream.resolve(null);
    await sent;
    expect(last(store)).toStrictEqual({ ...ANSWER_OF_M_A, content: "Era uma vez", pending: false, interrupted: true });
    expect(events.answered).toBe(1);

    const next = bridge.hold("chat_stream");
    const again = store.send("E depois?");
    expect(store.getState().streaming).toBe(true);
    await vi.waitFor(() => expect(FakeChannel.created).toHaveLength(2));
    FakeChannel.created[1].onmessage({ type: "token", text: "Fim." });
    await next.resolve(null);
    await again;
    expect(roles(store)).toEqual(["user:Conte uma história", "assistant:Era uma vez", "user:E depois?", "assistant:Fim."]);
    expect(last(store).interrupted).toBeUndefined();
  });

  it("an answer that had just finished by itself ends once, whole, without the note", async () => {
    const { bridge, store, stream, sent, events } = await streaming();
    bridge.answer("stop_transfer", false);
    store.stop();
    await stream.resolve(null);
    await sent;
    expect(last(store)).toStrictEqual({ ...ANSWER_OF_M_A, content: "Era uma", pending: false });
    expect(events.answered).toBe(1);
    expect(store.getState().error).toBe("");
  });

  it("the old answer's late pieces go to it, not to the next answer already streaming", async () => {
    const { bridge, store, stream, sent, channel } = await streaming();
    bridge.answer("stop_transfer", true);
    store.stop();
    const next = bridge.hold("chat_stream");
    const again = store.send("Outra");
    await vi.waitFor(() => expect(FakeChannel.created).toHaveLength(2));
    channel.onmessage({ type: "token", text: " vez" });
    FakeChannel.created[1].onmessage({ type: "token", text: "Nova" });
    await stream.resolve(null);
    expect(store.getState().streaming).toBe(true); // the old answer's end is not the new one's
    await next.resolve(null);
    await Promise.all([sent, again]);
    expect(roles(store)).toEqual(["user:Conte uma história", "assistant:Era uma vez", "user:Outra", "assistant:Nova"]);
  });

  it("a failure after the stop shows no banner; the note is the one report", async () => {
    const { bridge, store, stream, sent } = await streaming();
    bridge.answer("stop_transfer", false);
    store.stop();
    await stream.reject({ status: 0, message: "Falha de conexão: x" });
    await sent;
    expect(last(store)).toMatchObject({ content: "Era uma", interrupted: true, pending: false });
    expect(store.getState()).toMatchObject({ error: "", retryable: false, consent: null });
  });

  it("a stop while the conversation is being created sends nothing", async () => {
    const { bridge, store } = setUp();
    const creation = bridge.hold("api_post");
    const sent = store.send("Oi");
    store.stop();
    await creation.resolve({ id: 7 });
    await sent;
    expect(bridge.argsOf("chat_stream")).toEqual([]);
    expect(last(store)).toStrictEqual({ ...ANSWER_OF_M_A, content: "", pending: false, interrupted: true });
  });
});

describe("trying a failed send again", () => {
  it.each([
    ["a connection failure", { status: 0, message: "Falha de conexão: recusada" }, true],
    ["a 500", { status: 500, message: "Erro 500" }, true],
    ["a 503", { status: 503, message: "Indisponível" }, true],
    ["a 402", { status: 402, message: "Teto mensal atingido" }, false],
    ["a 404", { status: 404, message: "Conversa não encontrada." }, false],
    ["a message of the shell's own", "comando desconhecido: chat_stream", false],
  ])("%s is offered again: %s", async (_, failure, retryable) => {
    const { bridge, store } = setUp();
    bridge.fail("chat_stream", failure);
    await store.send("Oi");
    expect(store.getState().retryable).toBe(retryable);
  });

  it("sends the same text and files with a new answer, the user's message shown once", async () => {
    const { bridge, store, events } = setUp();
    await store.fileDrop({ type: "drop", paths: ["/d/a.txt"] });
    bridge.fail("chat_stream", { status: 0, message: "Falha de conexão: recusada" });
    await store.send("Resuma");
    expect(roles(store)).toEqual(["user:Resuma"]);

    bridge.answer("chat_stream", null);
    const stream = bridge.hold("chat_stream");
    const retried = store.retry();
    expect(store.getState()).toMatchObject({ error: "", retryable: false, streaming: true });
    await vi.waitFor(() => expect(FakeChannel.created).toHaveLength(2));
    FakeChannel.created[1].onmessage({ type: "token", text: "Resumo." });
    await stream.resolve(null);
    await retried;

    expect(streamArgs(bridge)).toStrictEqual([
      { conversationId: 7, content: "Resuma", attachmentIds: [31], consentAutoRoute: false },
      { conversationId: 7, content: "Resuma", attachmentIds: [31], consentAutoRoute: false },
    ]);
    expect(roles(store)).toEqual(["user:Resuma", "assistant:Resumo."]);
    expect(events.answered).toBe(1);
  });

  it("an answer the failure cut short gives way to the new one", async () => {
    const { bridge, store } = setUp();
    const cut = bridge.hold("chat_stream");
    const sent = store.send("Oi");
    await vi.waitFor(() => expect(FakeChannel.created).toHaveLength(1));
    FakeChannel.created[0].onmessage({ type: "token", text: "Começo" });
    await cut.reject({ status: 0, message: "Falha de conexão: interrompida" });
    await sent;
    expect(roles(store)).toEqual(["user:Oi", "assistant:Começo"]);

    await store.retry();
    expect(roles(store)).toEqual(["user:Oi", "assistant:"]);
    expect(store.getState().retryable).toBe(false);
  });

  it("a send after consent is tried again with consent; a retry is refused once the banner moved on", async () => {
    const { bridge, store } = setUp();
    bridge.fail("chat_stream", CONSENT);
    await store.fileDrop({ type: "drop", paths: ["/tmp/nota.pdf"] });
    await store.send("Leia");
    bridge.fail("chat_stream", { status: 502, message: "Erro 502" });
    await store.confirmConsent();
    expect(store.getState().retryable).toBe(true);

    bridge.answer("chat_stream", null);
    await store.retry();
    expect(streamArgs(bridge).at(-1)).toMatchObject({ attachmentIds: [31], consentAutoRoute: true });

    bridge.fail("chat_stream", { status: 500, message: "Erro 500" });
    await store.send("De novo");
    store.startNew();
    await store.retry();
    expect(streamArgs(bridge)).toHaveLength(4);
  });
});

describe("consent", () => {
  async function refused() {
    const setup = setUp();
    setup.bridge.fail("chat_stream", CONSENT);
    await setup.store.fileDrop({ type: "drop", paths: ["/tmp/nota.pdf"] });
    await setup.store.send("Leia o anexo");
    return setup;
  }

  it("a 409 with a consent request opens the question instead of the banner", async () => {
    const { store } = await refused();
    expect(store.getState().consent).toStrictEqual({ req: CONSENT.detail, content: "Leia o anexo", ids: [31] });
    expect(store.getState().error).toBe("");
    expect(roles(store)).toEqual(["user:Leia o anexo"]);
  });

  it("Continuar adds only a new answer and sends the same message with consent", async () => {
    const { bridge, store, events } = await refused();
    bridge.answer("chat_stream", null);
    const stream = bridge.hold("chat_stream");
    const confirmed = store.confirmConsent();
    expect(store.getState().consent).toBeNull();
    expect(roles(store)).toEqual(["user:Leia o anexo", "assistant:…"]);
    await stream.resolve(null);
    await confirmed;

    expect(streamArgs(bridge).at(-1)).toStrictEqual({
      conversationId: 7,
      content: "Leia o anexo",
      attachmentIds: [31],
      consentAutoRoute: true,
    });
    expect(events.answered).toBe(1);
  });

  it("a second 409 after consent is an ordinary error", async () => {
    const { store } = await refused();
    await store.confirmConsent();
    expect(store.getState().consent).toBeNull();
    expect(store.getState().error).toBe("Conflito");
  });

  it("Cancelar keeps the message, shows why, and does not give the files back", async () => {
    const { store } = await refused();
    store.cancelConsent();
    expect(store.getState()).toMatchObject({ consent: null, error: CONSENT_CANCELLED, attachments: [] });
    expect(roles(store)).toEqual(["user:Leia o anexo"]);
  });
});

describe("dropped files", () => {
  it("shows the drag while it lasts; over changes nothing", async () => {
    const { store } = setUp();
    await store.fileDrop({ type: "enter", paths: ["/a"] });
    expect(store.getState().dragOver).toBe(true);
    await store.fileDrop({ type: "over", paths: [] });
    expect(store.getState().dragOver).toBe(true);
    await store.fileDrop({ type: "leave", paths: [] });
    expect(store.getState().dragOver).toBe(false);
  });

  it("uploads three files one after another, in drop order, into one new conversation", async () => {
    const { bridge, store } = setUp();
    const first = bridge.hold("upload_attachment");
    const done = store.fileDrop({ type: "drop", paths: ["/d/1.pdf", "/d/2.png", "/d/3.txt"] });
    await vi.waitFor(() => expect(bridge.argsOf("upload_attachment")).toHaveLength(1));
    await new Promise((r) => setTimeout(r, 20));
    expect(bridge.argsOf("upload_attachment")).toHaveLength(1); // the second waits for the first
    await first.resolve({ id: 31, file_name: "1.pdf", size_bytes: 5_347_737 });
    await done;

    expect(bridge.argsOf("api_post")).toHaveLength(1);
    expect(bridge.argsOf("upload_attachment").map(({ onProgress, ...args }) => (void onProgress, args))).toStrictEqual([
      { conversationId: 7, path: "/d/1.pdf" },
      { conversationId: 7, path: "/d/2.png" },
      { conversationId: 7, path: "/d/3.txt" },
    ]);
    expect(store.getState().attachments.map((a) => a.file_name)).toEqual(["1.pdf", "2.png", "3.txt"]);
    expect(store.getState()).toMatchObject({ selectedId: 7, modelLocked: true, dragOver: false });
  });

  it("a send and an upload started together on a new conversation share one creation", async () => {
    const { bridge, store } = setUp();
    const creation = bridge.hold("api_post");
    const dropped = store.fileDrop({ type: "drop", paths: ["/d/1.pdf"] });
    const sent = store.send("Oi");
    await creation.resolve({ id: 7 });
    await Promise.all([dropped, sent]);
    expect(bridge.argsOf("api_post")).toHaveLength(1);
    expect(bridge.argsOf("upload_attachment")[0].conversationId).toBe(7);
    expect(streamArgs(bridge)[0].conversationId).toBe(7);
  });

  it("estimates each file in the background with the current model; a failed estimate leaves no range", async () => {
    const { bridge, store } = setUp();
    const estimate = bridge.hold("api_get");
    await store.fileDrop({ type: "drop", paths: ["/d/1.pdf"] });
    expect(store.getState().attachments[0].estimate).toBeUndefined();
    await estimate.resolve({ brl_low: 0.1, brl_high: 0.2 });
    expect(store.getState().attachments[0].estimate).toEqual({ brl_low: 0.1, brl_high: 0.2 });
    expect(bridge.pathsOf("api_get")).toEqual(["/app/conversations/7/attachments/31/estimate?model=m%2Fa"]);

    bridge.fail("api_get", { status: 500, message: "Erro 500" });
    await store.fileDrop({ type: "drop", paths: ["/d/2.pdf"] });
    await new Promise((r) => setTimeout(r, 0));
    expect(store.getState().attachments[1].estimate).toBeUndefined();
    expect(store.getState().error).toBe("");
  });

  it("an upload failure shows its message and the next file still goes", async () => {
    const { bridge, store } = setUp();
    store.setModel("m/b");
    bridge.hold("upload_attachment").reject({ status: 0, message: "Não consegui ler o arquivo: /d/x" });
    await store.fileDrop({ type: "drop", paths: ["/d/x", "/d/y.txt"] });
    expect(store.getState().error).toBe("Não consegui ler o arquivo: /d/x");
    expect(store.getState().attachments.map((a) => a.file_name)).toEqual(["y.txt"]);
  });

  it("removing a chip takes it off at once and deletes it on the service in the background, silently", async () => {
    const { bridge, store } = setUp();
    await store.fileDrop({ type: "drop", paths: ["/d/1.pdf", "/d/2.pdf"] });
    bridge.fail("api_delete", { status: 500, message: "Erro 500" });
    store.removeAttachment(31);
    expect(store.getState().attachments.map((a) => a.id)).toEqual([32]);
    await new Promise((r) => setTimeout(r, 0));
    expect(bridge.argsOf("api_delete")).toStrictEqual([{ path: "/app/conversations/7/attachments/31" }]);
    expect(store.getState().error).toBe("");
  });
});

describe("uploads under way", () => {
  const chips = (store: ConversationStore) =>
    store.getState().uploading.map((u) => `${u.fileName} ${u.sent}/${u.total}${u.slow ? " lento" : ""}`);
  // The progress channel of the n-th upload the shell was asked for.
  const progressOf = (bridge: FakeBridge, n: number) =>
    bridge.argsOf("upload_attachment")[n].onProgress as FakeChannel<{ sent: number; total: number }>;

  it("shows each dropped file at once, its progress once it has lasted half a second, then the attachment", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    const { bridge, store } = setUp();
    const first = bridge.hold("upload_attachment");
    const done = store.fileDrop({ type: "drop", paths: ["/d/grande.mp4", "/d/b.txt"] });
    expect(chips(store)).toEqual(["grande.mp4 0/0", "b.txt 0/0"]);
    await vi.waitFor(() => expect(bridge.argsOf("upload_attachment")).toHaveLength(1));

    progressOf(bridge, 0).onmessage({ sent: 1000, total: 4000 });
    expect(chips(store)).toEqual(["grande.mp4 1000/4000", "b.txt 0/0"]);
    vi.advanceTimersByTime(SLOW_UPLOAD_MS);
    progressOf(bridge, 0).onmessage({ sent: 3000, total: 4000 });
    expect(chips(store)).toEqual(["grande.mp4 3000/4000 lento", "b.txt 0/0"]);

    await first.resolve({ id: 31, file_name: "grande.mp4", size_bytes: 3900 });
    await done;
    expect(chips(store)).toEqual([]);
    expect(store.getState().attachments.map((a) => a.file_name)).toEqual(["grande.mp4", "b.txt"]);
  });

  it("removing a chip while it uploads stops that transfer and keeps no attachment", async () => {
    const { bridge, store } = setUp();
    bridge.answer("stop_transfer", true);
    const upload = bridge.hold("upload_attachment");
    const done = store.fileDrop({ type: "drop", paths: ["/d/grande.mp4", "/d/b.txt"] });
    await vi.waitFor(() => expect(bridge.argsOf("upload_attachment")).toHaveLength(1));

    store.removeUpload(store.getState().uploading[0].key);
    expect(chips(store)).toEqual(["b.txt 0/0"]);
    expect(bridge.argsOf("stop_transfer")).toStrictEqual([{ channel: progressOf(bridge, 0) }]);
    await upload.reject({ status: 0, message: "Falha de conexão: transferência interrompida a pedido" });
    await done;

    expect(store.getState().attachments.map((a) => a.file_name)).toEqual(["b.txt"]);
    expect(store.getState().error).toBe("");
    expect(bridge.argsOf("api_delete")).toEqual([]);
  });

  it("a file that reached the service as its chip went is deleted there", async () => {
    const { bridge, store } = setUp();
    bridge.answer("stop_transfer", false);
    const upload = bridge.hold("upload_attachment");
    const done = store.fileDrop({ type: "drop", paths: ["/d/a.pdf"] });
    await vi.waitFor(() => expect(bridge.argsOf("upload_attachment")).toHaveLength(1));
    store.removeUpload(store.getState().uploading[0].key);
    await upload.resolve({ id: 31, file_name: "a.pdf", size_bytes: 10 });
    await done;
    expect(store.getState().attachments).toEqual([]);
    expect(bridge.pathsOf("api_delete")).toEqual(["/app/conversations/7/attachments/31"]);
  });

  it("a chip removed while it waits for its turn is never uploaded", async () => {
    const { bridge, store } = setUp();
    const first = bridge.hold("upload_attachment");
    const done = store.fileDrop({ type: "drop", paths: ["/d/1.pdf", "/d/2.pdf"] });
    store.removeUpload(store.getState().uploading[1].key);
    await first.resolve({ id: 31, file_name: "1.pdf", size_bytes: 10 });
    await done;
    expect(bridge.argsOf("upload_attachment").map((a) => a.path)).toEqual(["/d/1.pdf"]);
    expect(store.getState().attachments.map((a) => a.file_name)).toEqual(["1.pdf"]);
  });

  it("leaving the conversation stops its uploads and empties the strip", async () => {
    const { bridge, store } = setUp();
    bridge.answer("stop_transfer", true);
    const upload = bridge.hold("upload_attachment");
    const done = store.fileDrop({ type: "drop", paths: ["/d/1.pdf", "/d/2.pdf"] });
    await vi.waitFor(() => expect(bridge.argsOf("upload_attachment")).toHaveLength(1));
    store.startNew();
    expect(store.getState().uploading).toEqual([]);
    expect(bridge.argsOf("stop_transfer")).toHaveLength(1);
    await upload.reject({ status: 0, message: "Falha de conexão" });
    await done;
    expect(bridge.argsOf("upload_attachment")).toHaveLength(1);
    expect(store.getState()).toMatchObject({ attachments: [], error: "" });
  });
});

describe("switching conversations", () => {
  it("a new conversation empties the view and the strip, keeps the model and unlocks it", async () => {
    const { store } = setUp();
    await store.fileDrop({ type: "drop", paths: ["/d/1.pdf"] });
    await store.send("Oi");
    store.startNew();
    expect(store.getState()).toMatchObject({ selectedId: null, messages: [], attachments: [], model: "m/a", modelLocked: false });
  });

  it("the remembered model wins over the list's first, and a chosen one is kept", () => {
    window.localStorage.setItem(LAST_MODEL_KEY, "m/b");
    const { store } = setUp();
    expect(store.getState().model).toBe("m/b");
    store.setModel("m/a");
    store.chooseModel(["m/c"]);
    expect(store.getState().model).toBe("m/a");
  });
});
