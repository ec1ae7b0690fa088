import { act, screen, waitFor, within } from "@testing-library/react";
import { settleAnswers } from "../../testing/markdownReference";
import { renderView } from "../../testing/render";
import { ConversationStore, type ConversationState } from "./conversationStore";
import { ConversationView } from "./ConversationView";
import type { DisplayMessage } from "./displayMessage";
import { ConversationContext } from "./useConversation";

beforeAll(async () => {
  await import("../../components/markdown/MarkdownRenderer");
}, 30_000);

class ShownConversation extends ConversationStore {
  constructor(state: Partial<ConversationState>) {
    super({ onUnauthorized: () => {}, onAnswered: () => {} });
    this.set(state);
  }
}

function view(messages: DisplayMessage[], title?: string | null) {
  const store = new ShownConversation({ messages, model: "aurora/atlas-2", modelLocked: true });
  return renderView(
    <ConversationContext value={store}>
      <ConversationView models={["aurora/atlas-2"]} title={title} />
    </ConversationContext>,
  );
}

const CONVERSATION: DisplayMessage[] = [
  { role: "user", content: "Um exemplo?", createdAt: "2026-12-18T00:40:00Z" },
  { role: "assistant", content: "```js\nlet a = 1;\t\n```", createdAt: "2026-12-18T00:40:05Z" },
];

async function choose(user: ReturnType<typeof view>["user"], entry: string) {
  await user.click(screen.getByRole("button", { name: "Opções da conversa" }));
  await user.click(screen.getByRole("menuitem", { name: entry }));
}

describe("ConversationHeader", () => {
  it("has no header before the first message", () => {
    view([]);
    expect(screen.queryByRole("button", { name: "Opções da conversa" })).toBeNull();
  });

  it("exports the conversation as Markdown under its title, and a cancel is no failure", async () => {
    const { user, bridge } = view(CONVERSATION, "Exemplos de código");
    expect(screen.getByRole("heading", { name: "Exemplos de código" })).toBeInTheDocument();
    bridge.answer("export_conversation", null);
    await choose(user, "Exportar conversa");
    const [args] = bridge.argsOf("export_conversation");
    expect(args.title).toBe("Exemplos de código");
    expect(args.text).toMatch(/^# Exemplos de código\n\n## Você — \d\d\/12\/2026 \d\d:40\n\nUm exemplo\?\n\n## aurora\/atlas-2 — /);
    expect(args.text).toContain("\n\n```js\nlet a = 1;\t\n```\n");
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it("shows why the file could not be saved until the next try", async () => {
    const { user, bridge } = view(CONVERSATION, null);
    expect(screen.getByRole("heading", { name: "Sem título" })).toBeInTheDocument();
    bridge.fail("export_conversation", "Não consegui salvar o arquivo: Permission denied");
    await choose(user, "Exportar conversa");
    expect(await screen.findByRole("alert")).toHaveTextContent("Não consegui salvar o arquivo: Permission denied");
    expect(bridge.argsOf("export_conversation")[0].title).toBe("Sem título");

    bridge.answer("export_conversation", "/home/ana/Documentos/Sem título.md");
    await choose(user, "Exportar conversa");
    await waitFor(() => expect(screen.queryByRole("alert")).toBeNull());
  });
});

// An observer under which no answer ever comes near the view: answers of an opened conversation
// stay as their text.
class NeverNear {
  observe() {}
  disconnect() {}
}

describe("printing the conversation", () => {
  beforeEach(() => vi.stubGlobal("IntersectionObserver", NeverNear));
  afterEach(() => vi.unstubAllGlobals());

  it("shows every message with every answer rendered while the print dialog is open, then the screen's view again", async () => {
    const long: DisplayMessage[] = Array.from({ length: 60 }, (_, i) =>
      i % 2 ? { role: "assistant", content: `## Resposta ${i}\n\n\`\`\`sh\necho ${i}\n\`\`\`` } : { role: "user", content: `Pergunta ${i}` },
    );
    const { user, bridge } = view(long, "Longa");
    await settleAnswers();
    const rendered = () => screen.queryAllByRole("heading", { level: 2 }).length;
    expect(rendered()).toBe(1); // the last answer, in view as the conversation opens

    const dialog = bridge.hold("print_conversation");
    await choose(user, "Imprimir conversa");
    await waitFor(() => expect(bridge.argsOf("print_conversation")).toStrictEqual([{ title: "Longa" }]), { timeout: 5000 });
    const list = screen.getByRole("log", { name: "Mensagens" });
    expect(within(list).getAllByRole("listitem")).toHaveLength(60);
    expect(rendered()).toBe(30);
    expect(list.querySelectorAll("pre code.hljs")).toHaveLength(30);
    expect(list.querySelector("[data-answer-pending]")).toBeNull();

    await dialog.resolve(null);
    await waitFor(() => expect(rendered()).toBe(1));
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it("shows a failure to print", async () => {
    const { user, bridge } = view(CONVERSATION);
    bridge.fail("print_conversation", "Não consegui imprimir a conversa: sem impressora");
    await choose(user, "Imprimir conversa");
    expect(await screen.findByRole("alert", {}, { timeout: 5000 })).toHaveTextContent(
      "Não consegui imprimir a conversa: sem impressora",
    );
    await act(async () => {});
  });
});
