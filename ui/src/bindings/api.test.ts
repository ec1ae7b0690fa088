import { installFakeBridge, FakeChannel } from "../testing/fakeBridge";
import { bindings, INVALID_ANSWER } from "./api";
import type { ModelPolicy } from "./records";
import { streamChat } from "./stream";
import {
  disableAutostart,
  enableAutostart,
  isAutostartEnabled,
  openUrl,
  setWindowSize,
  copyText,
} from "./shell";

const policy: ModelPolicy = {
  enabled: true,
  mode: "allowlist",
  allowed_providers: ["p"],
  denied_providers: [],
  allowed_models: [],
  denied_models: [],
  monthly_spend_cap_usd: null,
};

// [binding, call, command, exact argument object]
const table: [string, () => Promise<unknown>, string, Record<string, unknown>][] = [
  ["sessionStatus", () => bindings.sessionStatus(), "session_status", {}],
  ["setBase", () => bindings.setBase("https://x.test"), "set_base", { base: "https://x.test" }],
  ["login", () => bindings.login("a@b.c", " pw "), "login", { email: "a@b.c", password: " pw " }],
  ["logout", () => bindings.logout(), "logout", {}],
  ["me", () => bindings.me(), "api_get", { path: "/auth/me" }],
  ["myPolicy", () => bindings.myPolicy(), "api_get", { path: "/me/policy" }],
  ["myPolicyCatalog", () => bindings.myPolicyCatalog(), "api_get", { path: "/me/policy/catalog" }],
  ["setMyPolicy", () => bindings.setMyPolicy({ ...policy }), "api_put", { path: "/me/policy", body: policy }],
  ["usageSummary default", () => bindings.usageSummary(), "api_get", { path: "/me/usage/summary?days=30" }],
  ["usageSummary(7)", () => bindings.usageSummary(7), "api_get", { path: "/me/usage/summary?days=7" }],
  ["usage default", () => bindings.usage(), "api_get", { path: "/me/usage?limit=50&offset=0" }],
  ["usage(10, 20)", () => bindings.usage(10, 20), "api_get", { path: "/me/usage?limit=10&offset=20" }],
  ["listKeys", () => bindings.listKeys(), "api_get", { path: "/me/api_keys" }],
  ["createKey", () => bindings.createKey("ci"), "api_post", { path: "/me/api_keys", body: { label: "ci" } }],
  ["createKey(null)", () => bindings.createKey(null), "api_post", { path: "/me/api_keys", body: { label: null } }],
  ["revokeKey", () => bindings.revokeKey(7), "api_post", { path: "/me/api_keys/7/revoke" }],
  ["setKeyWeeklyCap", () => bindings.setKeyWeeklyCap("k1", 12.5), "api_patch",
    { path: "/me/api_keys/k1", body: { weekly_spend_cap_usd: 12.5 } }],
  ["setKeyWeeklyCap(null)", () => bindings.setKeyWeeklyCap("k1", null), "api_patch",
    { path: "/me/api_keys/k1", body: { weekly_spend_cap_usd: null } }],
  ["conversation", () => bindings.conversation(42), "api_get", { path: "/app/conversations/42" }],
  ["createConversation", () => bindings.createConversation("m/x"), "api_post",
    { path: "/app/conversations", body: { model: "m/x", title: null } }],
  ["deleteConversation", () => bindings.deleteConversation(42), "api_delete", { path: "/app/conversations/42" }],
  ["uploadAttachment", () => bindings.uploadAttachment(42, "/tmp/a b.pdf"), "upload_attachment",
    { conversationId: 42, path: "/tmp/a b.pdf" }],
  ["estimateAttachment", () => bindings.estimateAttachment(42, 9, "openai/gpt 4o"), "api_get",
    { path: "/app/conversations/42/attachments/9/estimate?model=openai%2Fgpt%204o" }],
  ["deleteAttachment", () => bindings.deleteAttachment(42, 9), "api_delete",
    { path: "/app/conversations/42/attachments/9" }],
  ["showMain", () => bindings.showMain(), "show_main_window", {}],
  ["hideQuickAsk", () => bindings.hideQuickAsk(), "hide_quickask", {}],
  ["getHotkey", () => bindings.getHotkey(), "get_hotkey", {}],
  ["setHotkey", () => bindings.setHotkey("ctrl+alt+k"), "set_hotkey", { hotkey: "ctrl+alt+k" }],
  ["hotkeyStatus", () => bindings.hotkeyStatus(), "hotkey_status", {}],
  ["getProxy", () => bindings.getProxy(), "get_proxy", {}],
  ["setProxy", () => bindings.setProxy({ mode: "manual", address: "socks5://127.0.0.1:1080" }), "set_proxy",
    { mode: "manual", address: "socks5://127.0.0.1:1080" }],
  ["openUrl", () => openUrl("https://velunor.com.br"), "plugin:opener|open_url", { url: "https://velunor.com.br" }],
  ["openUrl with a program", () => openUrl("https://x.test", "firefox"), "plugin:opener|open_url",
    { url: "https://x.test", with: "firefox" }],
  ["copyText", () => copyText("sk-1"), "plugin:clipboard-manager|write_text", { text: "sk-1" }],
  ["copyText with a label", () => copyText("x", { label: "k" }), "plugin:clipboard-manager|write_text",
    { label: "k", text: "x" }],
  ["copyText of a secret", () => copyText("vlr-1", { secret: true }), "plugin:clipboard-manager|write_text",
    { text: "vlr-1", secret: true }],
  ["isAutostartEnabled", () => isAutostartEnabled(), "plugin:autostart|is_enabled", {}],
  ["enableAutostart", () => enableAutostart(), "plugin:autostart|enable", {}],
  ["disableAutostart", () => disableAutostart(), "plugin:autostart|disable", {}],
  ["setWindowSize", () => setWindowSize(680, 460), "plugin:window|set_size", { width: 680, height: 460 }],
];

describe("bindings", () => {
  it.each(table)("%s invokes its command with exactly its arguments and hands back the answer", async (_, call, cmd, args) => {
    const bridge = installFakeBridge();
    const answer = { answered: cmd };
    bridge.answer(cmd, answer);

    await expect(call()).resolves.toBe(answer);

    expect(bridge.calls).toHaveLength(1);
    expect(bridge.calls[0].cmd).toBe(cmd);
    // strict: a key present with an undefined value (a `body: undefined`) fails here
    expect(bridge.calls[0].args).toStrictEqual(args);
  });

  it("sends no body key at all with revokeKey", async () => {
    const bridge = installFakeBridge().answer("api_post", null);
    await bindings.revokeKey(3);
    expect(Object.keys(bridge.calls[0].args)).toEqual(["path"]);
  });

  it("passes a rejection through unchanged", async () => {
    const failure = { status: 500, message: "Erro 500" };
    installFakeBridge().fail("api_get", failure);
    await expect(bindings.me()).rejects.toBe(failure);
  });

  it.each([
    ["models", () => bindings.models(), "/v1/models", { data: [{ id: "b" }, { id: "a" }], object: "list" }, ["b", "a"]],
    ["conversations", () => bindings.conversations(), "/app/conversations",
      { items: [{ id: 1, title: "x", model: "m", updated_at: "" }] }, [{ id: 1, title: "x", model: "m", updated_at: "" }]],
  ] as const)("%s takes the list out of the answer, in order", async (_, call, path, answer, expected) => {
    const bridge = installFakeBridge().answer("api_get", answer);
    await expect(call()).resolves.toEqual(expected);
    expect(bridge.argsOf("api_get")).toStrictEqual([{ path }]);
  });

  it.each([
    ["models", () => bindings.models(), { object: "list" }],
    ["models", () => bindings.models(), null],
    ["conversations", () => bindings.conversations(), { items: "nope" }],
    ["conversations", () => bindings.conversations(), null],
  ])("%s fails when the answer carries no list (%j)", async (_, call, answer) => {
    installFakeBridge().answer("api_get", answer);
    await expect(call()).rejects.toBe(INVALID_ANSWER);
  });
});

describe("streamChat", () => {
  function start(onReasoning?: (t: string) => void) {
    const bridge = installFakeBridge();
    const done = bridge.hold("chat_stream");
    const tokens: string[] = [];
    const result = streamChat(12, "oi", null, false, (t) => tokens.push(t), onReasoning);
    const channel = FakeChannel.created[0];
    return { bridge, done, tokens, result, channel };
  }

  it("invokes chat_stream with the conversation, text, ids, consent flag and a fresh channel", async () => {
    const bridge = installFakeBridge().answer("chat_stream", null);
    await streamChat(12, "oi", [3, 4], true, () => {});
    expect(bridge.calls).toHaveLength(1);
    const { onEvent, ...rest } = bridge.calls[0].args;
    expect(rest).toStrictEqual({ conversationId: 12, content: "oi", attachmentIds: [3, 4], consentAutoRoute: true });
    expect(onEvent).toBe(FakeChannel.created[0]);
  });

  it("routes tokens and reasoning to their callbacks in arrival order and drops other types", async () => {
    const reasoning: string[] = [];
    const { done, tokens, result, channel } = start((t) => reasoning.push(t));
    for (const event of [
      { type: "token", text: "Olá" },
      { type: "reasoning", text: "pensando" },
      { type: "usage", text: "ignored" },
      { type: "token", text: ", mundo" },
    ]) channel.onmessage(event);
    await done.resolve(null);
    await expect(result).resolves.toBe("finished");
    expect(tokens).toEqual(["Olá", ", mundo"]);
    expect(reasoning).toEqual(["pensando"]);
  });

  it("drops reasoning when no reasoning callback was given", async () => {
    const { done, tokens, channel, result } = start();
    channel.onmessage({ type: "reasoning", text: "x" });
    channel.onmessage({ type: "token", text: "y" });
    await done.resolve(null);
    await result;
    expect(tokens).toEqual(["y"]);
  });

  it("rejects with the command's error", async () => {
    const { done, result } = start();
    const failure = { status: 409, message: "precisa de consentimento", detail: { needs_consent: true } };
    const settled = expect(result).rejects.toBe(failure);
    await done.reject(failure);
    await settled;
  });
});

describe("stopping a transfer", () => {
  it.each([
    [true, "stopped"],
    [false, "finished"],
  ])("an aborted answer asks the shell to stop its channel; the shell's %s makes it %s", async (ended, end) => {
    const bridge = installFakeBridge().answer("stop_transfer", ended);
    const done = bridge.hold("chat_stream");
    const stop = new AbortController();
    const tokens: string[] = [];
    const result = streamChat(12, "oi", null, false, (t) => tokens.push(t), undefined, stop.signal);
    FakeChannel.created[0].onmessage({ type: "token", text: "meio" });

    stop.abort();
    expect(bridge.argsOf("stop_transfer")).toStrictEqual([{ channel: FakeChannel.created[0] }]);
    await done.resolve(null);
    await expect(result).resolves.toBe(end);
    expect(tokens).toEqual(["meio"]);
  });

  it("an answer aborted before it is sent is never sent", async () => {
    const bridge = installFakeBridge();
    const stop = new AbortController();
    stop.abort();
    await expect(streamChat(12, "oi", null, false, () => {}, undefined, stop.signal)).resolves.toBe("stopped");
    expect(bridge.calls).toEqual([]);
  });

  it("an abort after the answer has ended asks nothing", async () => {
    const bridge = installFakeBridge().answer("chat_stream", null);
    const stop = new AbortController();
    await expect(streamChat(12, "oi", null, false, () => {}, undefined, stop.signal)).resolves.toBe("finished");
    stop.abort();
    expect(bridge.argsOf("stop_transfer")).toEqual([]);
  });

  it("an upload reports its progress from its channel and an abort stops that channel", async () => {
    const bridge = installFakeBridge().answer("stop_transfer", true);
    const done = bridge.hold("upload_attachment");
    const stop = new AbortController();
    const progress: [number, number][] = [];
    const result = bindings.uploadAttachment(42, "/tmp/a.pdf", {
      onProgress: (sent, total) => progress.push([sent, total]),
      signal: stop.signal,
    });
    const channel = FakeChannel.created[0];
    expect(bridge.argsOf("upload_attachment")).toStrictEqual([{ conversationId: 42, path: "/tmp/a.pdf", onProgress: channel }]);
    channel.onmessage({ sent: 100, total: 400 });
    channel.onmessage({ sent: 250, total: 400 });
    expect(progress).toEqual([[100, 400], [250, 400]]);

    stop.abort();
    expect(bridge.argsOf("stop_transfer")).toStrictEqual([{ channel }]);
    const failure = { status: 0, message: "Falha de conexão: transferência interrompida a pedido" };
    const settled = expect(result).rejects.toBe(failure);
    await done.reject(failure);
    await settled;
  });
});
