import { act, screen, waitFor, within } from "@testing-library/react";
import type { Tell } from "../../components/store";
import { settleAnswers } from "../../testing/markdownReference";
import { InlineRenderWorker } from "../../testing/inlineRenderWorker";
import { renderView } from "../../testing/render";
import { setRenderWorker } from "../../components/markdown/renderQueue";
import { ConsentDialog } from "./ConsentDialog";
import { ConversationStore, type ConversationState } from "./conversationStore";
import { ConversationView } from "./ConversationView";
import type { DisplayMessage, PendingAttachment } from "./displayMessage";
import { FIRST_SHOWN } from "./shownHistory";
import { ConversationContext } from "./useConversation";

// Answers render through a renderer loaded on first use; loading it here keeps a slow first
// import (a busy machine) out of the assertions' waiting time.
beforeAll(async () => {
  await import("../../components/markdown/MarkdownRenderer");
}, 30_000);

/** A conversation store whose state a test sets directly, as the store's own rules would. */
class ShownConversation extends ConversationStore {
  constructor() {
    super({ onUnauthorized: () => {}, onAnswered: () => {} });
  }
  show(state: Partial<ConversationState>, tell: Tell = "now") {
    this.set(state, tell);
  }
}

const QUIET: Partial<ConversationState> = {
  messages: [],
  streaming: false,
  model: "m/a",
  modelLocked: false,
  attachments: [],
  uploading: [],
  dragOver: false,
  error: "",
  retryable: false,
};

/** The view of a store showing `state`; `show` replaces that state (what is not given is quiet),
 *  and the store's actions are recorded, not run. */
function view(state: Partial<ConversationState> = {}) {
  const store = new ShownConversation();
  store.show({ ...QUIET, ...state });
  const onSend = vi.spyOn(store, "send").mockResolvedValue();
  const onStop = vi.spyOn(store, "stop").mockReturnValue();
  const onRetry = vi.spyOn(store, "retry").mockResolvedValue();
  const onRemoveAttachment = vi.spyOn(store, "removeAttachment").mockReturnValue();
  const onRemoveUpload = vi.spyOn(store, "removeUpload").mockReturnValue();
  // The rows that follow the streamed pieces: those subscribed to every change, not only the list's.
  let following = 0;
  const subscribe = store.subscribe;
  vi.spyOn(store, "subscribe").mockImplementation((listener) => {
    following++;
    const stop = subscribe(listener);
    return () => (following--, stop());
  });
  const ui = (models: string[]) => (
    <ConversationContext value={store}>
      <ConversationView models={models} />
    </ConversationContext>
  );
  const rendered = renderView(ui(["m/a"]));
  const show = (next: Partial<ConversationState> = {}) => act(() => store.show({ ...QUIET, ...next }));
  const offer = (models: string[]) => rendered.rerender(ui(models));
  const box = screen.getByRole("textbox", { name: "Mensagem" }) as HTMLTextAreaElement;
  const actions = { onSend, onStop, onRetry, onRemoveAttachment, onRemoveUpload };
  return { ...rendered, ...actions, store, show, offer, box, rowsFollowing: () => following };
}

describe("ConversationView composer", () => {
  it.each([
    ["Enter sends the trimmed draft and clears it", false, "  Olá  {Enter}", ["Olá"], ""],
    ["Shift+Enter breaks the line", false, "a{Shift>}{Enter}{/Shift}b", [], "a\nb"],
    ["Enter on a blank draft does nothing and inserts no line", false, "   {Enter}", [], "   "],
    ["Enter while streaming does nothing and keeps the draft", true, "Oi{Enter}", [], "Oi"],
  ])("%s", async (_, streaming, keys, sent, left) => {
    const { user, box, onSend } = view({ streaming });
    await user.type(box, keys);
    expect(onSend.mock.calls.map((c) => c[0])).toEqual(sent);
    expect(box.value).toBe(left);
  });

  it("grows with the draft up to six rows", async () => {
    const { user, box } = view();
    expect(box.rows).toBe(1);
    await user.type(box, "1{Shift>}{Enter}{/Shift}2");
    expect(box.rows).toBe(2);
    await user.type(box, "{Shift>}{Enter}{Enter}{Enter}{Enter}{Enter}{Enter}{Enter}{Enter}{/Shift}");
    expect(box.rows).toBe(6);
  });

  it.each([
    [false, "", "Enviar", true],
    [false, "Oi", "Enviar", false],
    [true, "Oi", "Parar", false],
    [true, "", "Parar", false],
  ])("streaming %s with draft %j: the button reads %s, disabled %s", async (streaming, draft, label, disabled) => {
    const { user, box } = view({ streaming });
    if (draft) await user.type(box, draft);
    const button = screen.getByRole("button", { name: label });
    expect(button.hasAttribute("disabled")).toBe(disabled);
  });

  it("Parar and Escape in the field stop the answer; Escape does nothing when none streams", async () => {
    const { user, box, onStop, onSend, show } = view({ streaming: true });
    await user.click(screen.getByRole("button", { name: "Parar" }));
    await user.type(box, "mais uma{Escape}");
    expect(onStop).toHaveBeenCalledTimes(2);
    expect(onSend).not.toHaveBeenCalled();
    expect(box.value).toBe("mais uma");

    show();
    await user.type(screen.getByRole("textbox", { name: "Mensagem" }), "{Escape}");
    expect(onStop).toHaveBeenCalledTimes(2);
  });

  it("offers Tentar de novo in the banner only for a send worth trying again", async () => {
    const { user, show, onRetry } = view({ error: "Falha de conexão: recusada", retryable: true });
    await user.click(screen.getByRole("button", { name: "Tentar de novo" }));
    expect(onRetry).toHaveBeenCalledTimes(1);
    expect(screen.getByRole("alert")).toHaveTextContent("Falha de conexão: recusada");

    show({ error: "Modelo bloqueado", retryable: false });
    expect(screen.queryByRole("button", { name: "Tentar de novo" })).toBeNull();
  });

  it("shows the strip's chips with size and estimate; ✕ removes one", async () => {
    const attachments: PendingAttachment[] = [
      { id: 1, file_name: "relatorio.pdf", size_bytes: 5_347_737, estimate: { brl_low: 0.1, brl_high: 0.2 } },
      { id: 2, file_name: "foto.png", size_bytes: 1536 },
    ];
    const { user, onRemoveAttachment } = view({ attachments });
    const chips = screen.getAllByRole("listitem");
    expect(chips.map((c) => c.textContent)).toEqual(["📎 relatorio.pdf5.1 MB~R$ 0.10–0.20", "📎 foto.png2 KB"]);
    expect(screen.getByTitle("Estimativa de custo no modelo atual")).toBeInTheDocument();
    await user.click(screen.getAllByRole("button", { name: "Remover anexo" })[1]);
    expect(onRemoveAttachment).toHaveBeenCalledWith(2);
  });

  it("shows an upload's bar and percentage only once it is slow, and ✕ on it removes that upload", async () => {
    const { user, show, onRemoveUpload } = view({
      attachments: [{ id: 1, file_name: "pronto.txt", size_bytes: 10 }],
      uploading: [{ key: 4, fileName: "video.mp4", sent: 0, total: 0, slow: false }],
    });
    expect(screen.getAllByRole("listitem").map((c) => c.textContent)).toEqual(["📎 pronto.txt10 B", "📎 video.mp4"]);
    expect(screen.queryByRole("progressbar")).toBeNull();

    show({ uploading: [{ key: 4, fileName: "video.mp4", sent: 7_340_032, total: 20_971_520, slow: true }] });
    const bar = screen.getByRole("progressbar", { name: "Enviando video.mp4" });
    expect(bar).toHaveAttribute("aria-valuenow", "35");
    expect(screen.getByRole("listitem")).toHaveTextContent("📎 video.mp435%");
    await user.click(screen.getByRole("button", { name: "Remover anexo" }));
    expect(onRemoveUpload).toHaveBeenCalledWith(4);
  });

  it("locks the picker with its tooltip while the conversation's model is fixed", () => {
    view({ modelLocked: true });
    const picker = screen.getByRole("combobox", { name: "Modelo" });
    expect(picker).toBeDisabled();
    expect(picker).toHaveAttribute("title", "O modelo é fixo por conversa");
  });
});

describe("ConversationView messages", () => {
  it("shows the typing dots until the pending answer has text, then Markdown; user chips above the text", async () => {
    const messages: DisplayMessage[] = [
      { role: "user", content: "Leia", attachments: [{ id: 1, file_name: "a.pdf", size_bytes: 1 }] },
      { role: "assistant", content: "", pending: true },
    ];
    const { show, offer } = view({ messages });
    expect(screen.getByRole("status", { name: "Digitando" })).toBeInTheDocument();
    expect(screen.getByText("📎 a.pdf")).toBeInTheDocument();

    show({
      messages: [messages[0], { role: "assistant", content: "**ok**", pending: true }],
      streaming: true,
      dragOver: true,
      error: "Erro 500",
    });
    offer([]);
    expect(screen.queryByRole("status")).toBeNull();
    expect((await screen.findByText("ok")).tagName).toBe("STRONG");
    expect(screen.getByText("Solte o arquivo pra anexar à conversa")).toBeInTheDocument();
    expect(screen.getByRole("alert")).toHaveTextContent("Erro 500");
    expect(screen.getByRole("option", { name: "carregando..." })).toBeInTheDocument();
  });

  it("shows a pending answer's streamed pieces from its source, with no new list, and the listed text once it ends", async () => {
    const asked: DisplayMessage = { role: "user", content: "Oi" };
    const earlier: DisplayMessage = { role: "assistant", content: "**Antes**" };
    const listed: DisplayMessage[] = [asked, earlier, asked, { role: "assistant", content: "", pending: true }];
    const { store, show, rowsFollowing } = view({ messages: listed, streaming: true });
    const earlierText = await screen.findByText("Antes");
    const answers = () => screen.getAllByTestId("answer");

    for (const content of ["Um", "Um **dois**"]) {
      store.show({ messages: [...listed.slice(0, 3), { role: "assistant", content, pending: true }] }, "before-paint");
      await act(() => new Promise((painted) => requestAnimationFrame(painted)));
    }
    await settleAnswers();
    expect(within(answers()[1]).getByText("dois").tagName).toBe("STRONG");
    // The finished answer above is the same element: nothing around the streaming row was rebuilt.
    expect(screen.getByText("Antes")).toBe(earlierText);

    show({ messages: [...listed.slice(0, 3), { role: "assistant", content: "Fim." }] });
    expect(answers()[1]).toHaveTextContent(/^Fim\./);
    expect(rowsFollowing()).toBe(0);
  });

  it("shows an opened long conversation's last messages first and the rest once its last answer is rendered", async () => {
    // A worker that takes a while over each answer, as on a busy machine.
    class Slow extends InlineRenderWorker {
      postMessage(message: unknown) {
        setTimeout(() => super.postMessage(message), 100);
      }
    }
    setRenderWorker(() => new Slow());
    const { show } = view({ messages: [{ role: "user", content: "Oi" }] });
    const long: DisplayMessage[] = Array.from({ length: 60 }, (_, i) =>
      i % 2 ? { role: "assistant", content: `Resposta ${i}` } : { role: "user", content: `Pergunta ${i}` },
    );
    show({ messages: long });
    const rows = () => screen.getAllByRole("listitem").map((li) => li.textContent);
    expect(rows()).toHaveLength(FIRST_SHOWN);
    expect(rows()[0]).toContain(`Pergunta ${60 - FIRST_SHOWN}`);
    const last = screen.getByText("Resposta 59").closest("li");

    await waitFor(() => expect(rows()).toHaveLength(60));
    expect(rows()[0]).toContain("Pergunta 0");
    expect(last?.querySelector("[data-answer-pending]")).toBeNull();
    // The rows shown first stay as they are: the rest joins them.
    expect(screen.getByText("Resposta 59").closest("li")).toBe(last);

    // A message more in the same conversation keeps the whole of it.
    show({ messages: [...long, { role: "user", content: "Mais uma" }] });
    expect(rows()).toHaveLength(61);
  });

  it("offers to copy each finished answer's Markdown, confirming as the code blocks do", async () => {
    const { user, bridge } = view({
      messages: [
        { role: "user", content: "Oi" },
        { role: "assistant", content: "# Título\n\nUm **ponto**." },
        { role: "assistant", content: "Pela met", interrupted: true },
        { role: "assistant", content: "ainda vindo", pending: true },
      ],
    });
    bridge.answer("plugin:clipboard-manager|write_text", null);
    const buttons = screen.getAllByRole("button", { name: "Copiar resposta" });
    expect(buttons).toHaveLength(2); // not under the answer still streaming
    expect(screen.getByText("(resposta interrompida)")).toBeInTheDocument();

    await user.click(buttons[0]);
    expect(bridge.argsOf("plugin:clipboard-manager|write_text")).toStrictEqual([{ text: "# Título\n\nUm **ponto**." }]);
    expect(await screen.findByRole("button", { name: "Copiado!" })).toBeInTheDocument();
    expect(screen.getAllByRole("button", { name: "Copiar resposta" })).toHaveLength(1);
  });

  it("follows the bottom only while the reader is within 80 pixels of it; sending follows again", async () => {
    const messages: DisplayMessage[] = [{ role: "assistant", content: "a" }];
    const { show, user, box } = view({ messages });
    const list = screen.getByTestId("message-list");
    let height = 1000;
    Object.defineProperty(list, "scrollHeight", { get: () => height });
    Object.defineProperty(list, "clientHeight", { get: () => 400 });
    const grow = (content: string) => {
      height += 100;
      show({ messages: [{ role: "assistant", content }] });
    };
    grow("ab");
    expect(list.scrollTop).toBe(1100);

    list.scrollTop = 600; // 1100 - 600 - 400 = 100 px from the end
    list.dispatchEvent(new Event("scroll"));
    grow("abc");
    expect(list.scrollTop).toBe(600);

    list.scrollTop = 750; // 50 px from the end
    list.dispatchEvent(new Event("scroll"));
    grow("abcd");
    expect(list.scrollTop).toBe(1300);

    list.scrollTop = 0;
    list.dispatchEvent(new Event("scroll"));
    await user.type(box, "Oi{Enter}");
    grow("abcde");
    expect(list.scrollTop).toBe(1400);
  });

  it("takes the scroll event of its own move to the end as no reader's, even when the list grew before it came", () => {
    const { show } = view({ messages: [{ role: "assistant", content: "a" }] });
    const list = screen.getByTestId("message-list");
    let height = 1000;
    Object.defineProperty(list, "scrollHeight", { get: () => height });
    Object.defineProperty(list, "clientHeight", { get: () => 400 });
    show({ messages: [{ role: "assistant", content: "ab" }] });
    expect(list.scrollTop).toBe(1000);
    // An answer above turns into Markdown before the move's scroll event is dispatched.
    height = 5000;
    list.dispatchEvent(new Event("scroll"));
    show({ messages: [{ role: "assistant", content: "abc" }] });
    expect(list.scrollTop).toBe(5000);
  });

  it("keeps following the end when the list grows with no new message, unless the reader left it", () => {
    const resized: (() => void)[] = [];
    vi.stubGlobal(
      "ResizeObserver",
      class {
        constructor(callback: () => void) {
          resized.push(callback);
        }
        observe() {}
        disconnect() {}
      },
    );
    try {
      view({ messages: [{ role: "assistant", content: "a" }] });
      const list = screen.getByTestId("message-list");
      let height = 1000;
      Object.defineProperty(list, "scrollHeight", { get: () => height });
      Object.defineProperty(list, "clientHeight", { get: () => 400 });
      height = 1500; // an answer above became Markdown
      resized.forEach((f) => f());
      expect(list.scrollTop).toBe(1500);

      list.scrollTop = 200;
      list.dispatchEvent(new Event("scroll"));
      height = 1800;
      resized.forEach((f) => f());
      expect(list.scrollTop).toBe(200);
    } finally {
      vi.unstubAllGlobals();
    }
  });
});

describe("ConversationView for screen readers", () => {
  const asked: DisplayMessage = { role: "user", content: "Oi" };
  const earlier: DisplayMessage = { role: "assistant", content: "Antes" };
  const announcer = () => screen.getByTestId("answer-announcer");

  /** Records what the announcer is given, and any change a screen reader would hear in the log. */
  function listen() {
    const log = screen.getByRole("log", { name: "Mensagens" });
    const heard: string[] = [];
    const watcher = new MutationObserver(() => heard.push(announcer().textContent ?? ""));
    watcher.observe(announcer(), { subtree: true, childList: true, characterData: true });
    return { log, heard, stop: () => watcher.disconnect() };
  }

  it("reads a finished answer once, whole, as drawn, and nothing while it streams", async () => {
    const { show } = view({ messages: [asked, earlier] });
    const { log, heard, stop } = listen();
    // The log itself reads nothing: history, streamed pieces and re-renders stay quiet.
    expect(log).toHaveAttribute("aria-live", "off");
    expect(within(log).getByText("Antes")).toBeInTheDocument();

    const stream = (content: string, pending: boolean) =>
      show({
        streaming: pending,
        messages: [asked, earlier, { role: "user", content: "E agora?" }, { role: "assistant", content, pending }],
      });
    stream("", true);
    for (const text of ["Uma", "Uma resposta", "Uma resposta **inteira**."]) {
      stream(text, true);
      await new Promise((settled) => setTimeout(settled));
    }
    expect(heard.filter((h) => h !== "")).toEqual([]);
    stream("Uma resposta **inteira**.", false);
    await within(log).findByText("inteira");
    // Read once the frame that shows the end has been painted, not in it.
    expect(heard.filter((h) => h !== "")).toEqual([]);
    await waitFor(() => expect(announcer()).toHaveTextContent("Uma resposta inteira."));
    await new Promise((settled) => setTimeout(settled, 50));
    stop();

    expect(heard.filter((h) => h !== "")).toEqual(["Uma resposta inteira."]);
  });

  it("does not read an answer that ended just before another conversation was opened", async () => {
    const pending: DisplayMessage = { role: "assistant", content: "Quase", pending: true };
    const { show } = view({ messages: [asked, pending], streaming: true });
    const { heard, stop } = listen();
    show({ messages: [asked, { role: "assistant", content: "Quase pronto." }] });
    show({ messages: [{ role: "user", content: "Outra" }, earlier] });
    await new Promise((settled) => setTimeout(settled, 100));
    stop();
    expect(heard.filter((h) => h !== "")).toEqual([]);
  });

  it("reads nothing of a conversation opened while an answer streamed, nor of one opened later", async () => {
    const { show } = view({ messages: [asked, { role: "assistant", content: "", pending: true }] });
    const { heard, stop } = listen();
    const other = [{ role: "user", content: "Outra" } as DisplayMessage, { role: "assistant", content: "Resposta antiga" } as DisplayMessage];
    show({ messages: other });
    show({ messages: [{ ...other[0] }, { ...other[1] }] });
    await new Promise((settled) => setTimeout(settled));
    stop();
    expect(heard.filter((h) => h !== "")).toEqual([]);
  });
});

describe("ConsentDialog", () => {
  it("names both models, lists each file's range and totals them in Continuar", async () => {
    const onConfirm = vi.fn();
    const onCancel = vi.fn();
    const { user } = renderView(
      <ConsentDialog
        request={{
          needs_consent: true,
          current_model: "cerrado/ipe-70b",
          ocr_model: "boreal/nimbo-flash",
          attachments: [
            { id: 1, file_name: "a.pdf", size_bytes: 1, estimate: { brl_low: 0.1, brl_high: 0.2 } },
            { id: 2, file_name: "b.png", size_bytes: 1, estimate: { brl_low: 1.05, brl_high: 2.0 } },
          ],
        }}
        onConfirm={onConfirm}
        onCancel={onCancel}
      />,
    );
    const dialog = screen.getByRole("dialog", { name: "Processar anexo com outro modelo?" });
    expect(dialog).toHaveTextContent(
      "O modelo cerrado/ipe-70b ainda não lê esse arquivo diretamente. O Velunor vai extrair o conteúdo com boreal/nimbo-flash e enviar o texto pro modelo da conversa.",
    );
    expect(screen.getAllByRole("listitem").map((li) => li.textContent)).toEqual([
      "📎 a.pdf~R$ 0.10–0.20",
      "📎 b.png~R$ 1.05–2.00",
    ]);
    await user.click(screen.getByRole("button", { name: "Continuar (~R$ 1.15–2.20)" }));
    await user.click(screen.getByRole("button", { name: "Cancelar" }));
    expect(onConfirm).toHaveBeenCalledTimes(1);
    expect(onCancel).toHaveBeenCalledTimes(1);
  });
});
