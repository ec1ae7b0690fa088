import { act, fireEvent, screen } from "@testing-library/react";
import { LAST_MODEL_KEY } from "../../bindings";
import { FakeChannel, installFakeBridge, type FakeBridge } from "../../testing/fakeBridge";
import { renderView } from "../../testing/render";
import { QuickAskView, typedInto } from "./QuickAskView";

function signedIn(): FakeBridge {
  return installFakeBridge("quickask")
    .answer("session_status", { has_session: true, base: "https://svc.test" })
    .answer("api_get", { data: [{ id: "m/first" }, { id: "m/second" }] })
    .answer("api_post", { id: 41 })
    .answer("chat_stream", null)
    .answer("plugin:window|set_size", null)
    .answer("hide_quickask", null)
    .answer("show_main_window", null);
}

const input = () => screen.getByRole("textbox", { name: "Pergunta" });
const continueButton = () => screen.getByRole("button", { name: "Continuar no app" });
const sizes = (bridge: FakeBridge) => bridge.argsOf("plugin:window|set_size").map((a) => a.height);

/** Sends events on the channel of the latest `chat_stream` call. */
function stream(...events: { type: string; text: string }[]) {
  const channel = FakeChannel.created.at(-1)!;
  act(() => events.forEach((event) => channel.onmessage(event)));
}
const token = (text: string) => ({ type: "token", text });

async function ask(user: ReturnType<typeof renderView>["user"], text: string) {
  await user.clear(input());
  await user.type(input(), `${text}{Enter}`);
}

beforeEach(() => localStorage.clear());

describe("QuickAskView", () => {
  it("does nothing for a blank question", async () => {
    const { user, bridge } = renderView(<QuickAskView />, { bridge: signedIn() });
    await user.type(input(), "   {Enter}");
    expect(bridge.calls).toEqual([]);
    expect(screen.queryByText("Pensando...")).not.toBeInTheDocument();
  });

  it("creates one conversation with the stored model and shows only the newest answer", async () => {
    localStorage.setItem(LAST_MODEL_KEY, "m/stored");
    const bridge = signedIn();
    const first = bridge.hold("chat_stream");
    const { user } = renderView(<QuickAskView />, { bridge });

    await user.type(input(), "  Qual a capital?  {Enter}");
    expect(sizes(bridge)).toEqual([460]);
    expect(screen.getByText("gerando...")).toBeInTheDocument();
    expect(input()).toHaveValue("");
    stream(token("Bra"), { type: "reasoning", text: "pensando alto" }, token("sília."));
    expect(screen.getByText("Brasília.")).toBeInTheDocument();
    expect(screen.queryByText(/pensando alto/)).not.toBeInTheDocument();
    await first.resolve(null);
    expect(screen.queryByText("gerando...")).not.toBeInTheDocument();
    expect(bridge.argsOf("api_post")).toEqual([{ path: "/app/conversations", body: { model: "m/stored", title: null } }]);
    expect(bridge.argsOf("chat_stream")[0]).toMatchObject({
      conversationId: 41,
      content: "Qual a capital?",
      attachmentIds: null,
      consentAutoRoute: false,
    });

    const second = bridge.hold("chat_stream");
    await ask(user, "E a população?");
    expect(screen.queryByText("Brasília.")).not.toBeInTheDocument();
    stream(token("Cerca de 3 milhões."));
    await second.resolve(null);
    expect(screen.getByText("Cerca de 3 milhões.")).toBeInTheDocument();
    expect(bridge.argsOf("api_post")).toHaveLength(1);
    expect(bridge.argsOf("chat_stream")[1]).toMatchObject({ conversationId: 41, content: "E a população?" });
    expect(bridge.argsOf("api_get")).toEqual([]);
  });

  it("Parar in the footer ends the answer where it is, noted, and the next question starts clean", async () => {
    const bridge = signedIn().answer("stop_transfer", true);
    const first = bridge.hold("chat_stream");
    const { user } = renderView(<QuickAskView />, { bridge });
    await ask(user, "Conte uma história");
    expect(screen.queryByRole("button", { name: "Parar" })).toBeInTheDocument();
    stream(token("Era uma vez"));

    await user.click(screen.getByRole("button", { name: "Parar" }));
    expect(bridge.argsOf("stop_transfer")).toStrictEqual([{ channel: FakeChannel.created.at(-1) }]);
    await first.resolve(null);
    expect(screen.getByText("Era uma vez")).toBeInTheDocument();
    expect(screen.getByText("(resposta interrompida)")).toBeInTheDocument();
    expect(screen.queryByRole("button", { name: "Parar" })).not.toBeInTheDocument();
    expect(screen.queryByRole("alert")).not.toBeInTheDocument();

    await ask(user, "Outra");
    expect(screen.queryByText("(resposta interrompida)")).not.toBeInTheDocument();
  });

  it("Escape still hides the window while an answer streams, and the answer goes on", async () => {
    const bridge = signedIn();
    const first = bridge.hold("chat_stream");
    const { user } = renderView(<QuickAskView />, { bridge });
    await ask(user, "Oi");
    await user.keyboard("{Escape}");
    expect(bridge.argsOf("hide_quickask")).toHaveLength(1);
    expect(bridge.argsOf("stop_transfer")).toEqual([]);
    await first.resolve(null);
  });

  it("takes the first model when none is stored", async () => {
    const bridge = signedIn();
    const { user } = renderView(<QuickAskView />, { bridge });
    await user.type(input(), "Oi{Enter}");
    await screen.findByText("Pensando...");
    expect(bridge.argsOf("api_post")[0]).toMatchObject({ body: { model: "m/first" } });
  });

  it.each([
    [
      "signed out",
      (b: FakeBridge) => b.answer("session_status", { has_session: false, base: "" }),
      "Faça login pela janela principal primeiro.",
    ],
    ["no model anywhere", (b: FakeBridge) => b.answer("api_get", { data: [] }), "Nenhum modelo disponível na sua conta."],
    [
      "an expired session",
      (b: FakeBridge) => b.fail("api_post", { status: 401, message: "Erro 401" }),
      "Sessão expirada — entre de novo pela janela principal.",
    ],
    [
      "a refused model",
      (b: FakeBridge) => b.fail("api_post", { status: 400, message: "Modelo não permitido" }),
      "Modelo não permitido",
    ],
  ])("keeps the question and creates no stream when %s", async (_, script, shown) => {
    const bridge = script(signedIn());
    const { user } = renderView(<QuickAskView />, { bridge });
    await user.type(input(), "Pergunta{Enter}");
    expect(await screen.findByRole("alert")).toHaveTextContent(shown);
    expect(input()).toHaveValue("Pergunta");
    expect(bridge.argsOf("chat_stream")).toEqual([]);
    expect(screen.queryByText("gerando...")).not.toBeInTheDocument();
    expect(sizes(bridge)).toEqual([460]);
  });

  it("shows a stream's failure in place of its partial answer", async () => {
    const bridge = signedIn();
    const held = bridge.hold("chat_stream");
    const { user } = renderView(<QuickAskView />, { bridge });
    await user.type(input(), "Oi{Enter}");
    stream(token("Parte da resp"));
    await held.reject({ status: 401, message: "Erro 401" });
    expect(screen.queryByText("Parte da resp")).not.toBeInTheDocument();
    expect(screen.getByRole("alert")).toHaveTextContent("Sessão expirada — entre de novo pela janela principal.");
  });

  it("ignores Enter while an answer streams, also after Nova pergunta", async () => {
    const bridge = signedIn();
    const held = bridge.hold("chat_stream");
    const { user } = renderView(<QuickAskView />, { bridge });
    await user.type(input(), "Um{Enter}");
    await user.type(input(), "Dois{Enter}");
    expect(bridge.argsOf("chat_stream")).toHaveLength(1);

    // From the keyboard: the button goes with the panel, and the prompt takes the focus back.
    screen.getByRole("button", { name: "Nova pergunta" }).focus();
    await user.keyboard("{Enter}");
    expect(input()).toHaveFocus();
    expect(screen.queryByText("Pensando...")).not.toBeInTheDocument();
    expect(screen.getByText("gerando...")).toBeInTheDocument();
    expect(sizes(bridge)).toEqual([460, 92]);
    await user.type(input(), "Três{Enter}");
    expect(bridge.argsOf("chat_stream")).toHaveLength(1);

    await held.resolve(null);
    expect(screen.queryByText("gerando...")).not.toBeInTheDocument();
  });

  it("hides on focus loss unless a question is in progress", async () => {
    const bridge = signedIn();
    const held = bridge.hold("chat_stream");
    const { user } = renderView(<QuickAskView />, { bridge });
    await bridge.deliver("velunor://focus", { focused: false });
    expect(bridge.argsOf("hide_quickask")).toHaveLength(1);

    await user.type(input(), "Oi{Enter}");
    await bridge.deliver("velunor://focus", { focused: false });
    expect(bridge.argsOf("hide_quickask")).toHaveLength(1);
    await held.resolve(null);
    await bridge.deliver("velunor://focus", { focused: true });
    expect(bridge.argsOf("hide_quickask")).toHaveLength(1);
  });

  it("Escape hides without changing anything, and the focus request selects the question", async () => {
    const bridge = signedIn();
    const { user } = renderView(<QuickAskView />, { bridge });
    expect(input()).toHaveFocus();
    await user.type(input(), "Rascunho");
    // The page takes the key: the web view hands keys the page leaves alone back to the window.
    expect(fireEvent.keyDown(input(), { key: "Escape" })).toBe(false);
    expect(bridge.argsOf("hide_quickask")).toHaveLength(1);
    expect(input()).toHaveValue("Rascunho");

    input().blur();
    await bridge.deliver("quickask:focus");
    expect(input()).toHaveFocus();
    const field = input() as HTMLInputElement;
    expect([field.selectionStart, field.selectionEnd]).toEqual([0, "Rascunho".length]);
  });

  it("keeps only the letters typed before the focus request came, as the new question", async () => {
    const bridge = signedIn();
    const { user } = renderView(<QuickAskView />, { bridge });
    await user.type(input(), "Rascunho");
    await user.keyboard("{Escape}");
    const visibility = vi.spyOn(document, "visibilityState", "get").mockReturnValue("hidden");
    try {
      document.dispatchEvent(new Event("visibilitychange"));
      visibility.mockReturnValue("visible");
      document.dispatchEvent(new Event("visibilitychange"));
      // Shown again by the shortcut, the window takes a key before the shell's focus request.
      await user.keyboard("Q");
      expect(input()).toHaveValue("RascunhoQ");
      await bridge.deliver("quickask:focus");
      expect(input()).toHaveValue("Q");
      await user.keyboard("ual?");
      expect(input()).toHaveValue("Qual?");
    } finally {
      visibility.mockRestore();
    }
  });

  it.each([
    ["abc", "abc", null],
    ["abc", "abca", "a"],
    ["abc", "xabc", "x"],
    ["abc", "abXc", "X"],
    ["abc", "ab", ""],
    ["", "q", "q"],
    ["aa", "aaa", "a"],
  ])("finds what was typed into %j to make %j", (before, after, typed) => {
    expect(typedInto(before, after)).toBe(typed);
  });

  it("hands the conversation over to the main window, then starts afresh", async () => {
    const bridge = signedIn();
    const held = bridge.hold("chat_stream");
    const { user } = renderView(<QuickAskView />, { bridge });
    await user.type(input(), "Oi{Enter}");
    await screen.findByText("Pensando...");
    expect(continueButton()).toBeEnabled();
    await held.resolve(null);

    await user.click(continueButton());
    expect(bridge.emitted).toEqual([{ target: "main", event: "open-conversation", payload: { id: 41 } }]);
    expect(bridge.calls.map((c) => c.cmd).slice(-3)).toEqual(["show_main_window", "hide_quickask", "plugin:window|set_size"]);
    expect(sizes(bridge).at(-1)).toBe(92);
    expect(screen.queryByRole("button", { name: "Continuar no app" })).not.toBeInTheDocument();

    await ask(user, "Outra");
    expect(bridge.argsOf("api_post")).toHaveLength(2);
  });

  it("stops the hand-over at the first failing step", async () => {
    const bridge = signedIn().fail("show_main_window", "falhou");
    const { user } = renderView(<QuickAskView />, { bridge });
    await user.type(input(), "Oi{Enter}");
    await user.click(continueButton());
    expect(bridge.argsOf("hide_quickask")).toEqual([]);
    expect(continueButton()).toBeEnabled();
  });

  it("keeps Continuar no app disabled before a conversation exists", async () => {
    const bridge = signedIn().answer("session_status", { has_session: false, base: "" });
    const { user } = renderView(<QuickAskView />, { bridge });
    await user.type(input(), "Oi{Enter}");
    await screen.findByRole("alert");
    expect(continueButton()).toBeDisabled();
  });
});
