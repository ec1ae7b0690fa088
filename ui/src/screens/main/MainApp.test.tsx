import { act, screen, within } from "@testing-library/react";
import { LAST_MODEL_KEY, type ConversationDetail, type ConversationSummary } from "../../bindings";
import { installFakeBridge, type FakeBridge } from "../../testing/fakeBridge";
import { renderView } from "../../testing/render";
import { MainApp } from "./MainApp";

const ME = { name: "Ana Lima", email: "ana@empresa.com.br" };
const LIST: ConversationSummary[] = [
  { id: 1, title: "Plano de férias", model: "m/b", updated_at: new Date().toISOString() },
  { id: 2, title: "Contrato", model: "m/a", updated_at: new Date().toISOString() },
];
const DETAILS: Record<number, ConversationDetail> = {
  1: {
    model: "m/b",
    messages: [
      { role: "user", content: "Para onde ir em julho?" },
      { role: "model", content: "Que tal Lisboa?", reasoning: null },
    ],
  },
  2: { model: "m/a", messages: [{ role: "user", content: "Revise o contrato" }] },
};
const POLICY = {
  month_spend_usd: 12.3456,
  usd_brl: 5.2,
  policy: {
    enabled: true,
    mode: "off",
    allowed_providers: [],
    denied_providers: [],
    allowed_models: [],
    denied_models: [],
    monthly_spend_cap_usd: 250,
  },
};

/** The home view, shown first, asks for its own figures before the ready phase's loads. */
const HOME_LOADS = ["/me/policy", "/me/usage/summary?days=30"];

/** A signed-in shell whose service answers every generic GET from `routes` (404 otherwise). */
function signedIn(routes: Record<string, unknown> = {}): FakeBridge {
  const table: Record<string, unknown> = {
    "/auth/me": ME,
    "/v1/models": { data: [{ id: "m/a" }, { id: "m/b" }] },
    "/app/conversations": { items: LIST },
    "/me/policy": POLICY,
    "/app/conversations/1": DETAILS[1],
    "/app/conversations/2": DETAILS[2],
    ...routes,
  };
  return installFakeBridge()
    .answer("session_status", { has_session: true, base: "https://svc.test" })
    .answer("api_get", ({ path }: { path?: unknown }) => {
      if (!(String(path) in table)) throw { status: 404, message: "Erro 404" };
      const answer = table[String(path)];
      if (answer instanceof Error) throw { status: 500, message: answer.message };
      return answer;
    })
    .answer("api_delete", null)
    .answer("logout", null);
}

async function start(bridge: FakeBridge) {
  const rendered = renderView(<MainApp />, { bridge });
  await act(async () => {});
  return rendered;
}

async function toChat(user: Awaited<ReturnType<typeof start>>["user"]) {
  await user.click(screen.getByRole("button", { name: "Chat" }));
}

const picker = () => screen.getByRole("combobox", { name: "Modelo" }) as HTMLSelectElement;
const conversationArea = () => screen.getByRole("main", { name: "Conversa" });

describe("MainApp start-up", () => {
  it.each([
    ["there is no session", (b: FakeBridge) => b.answer("session_status", { has_session: false, base: "x" })],
    ["the user cannot be fetched", (b: FakeBridge) => b.answer("api_get", () => { throw { status: 401, message: "Não autenticado" }; })],
    ["the status call fails", (b: FakeBridge) => b.fail("session_status", "sem ponte")],
  ])("shows the sign-in screen when %s", async (_, breakIt) => {
    const bridge = signedIn();
    breakIt(bridge);
    renderView(<MainApp />, { bridge });
    expect(screen.getByText("Carregando...")).toBeInTheDocument();
    expect(await screen.findByRole("button", { name: "Entrar" })).toBeInTheDocument();
    expect(bridge.listenerCount("open-conversation")).toBe(0);
  });

  it("becomes ready with the user, then loads models, conversations and policy at once", async () => {
    const bridge = signedIn();
    const { user } = await start(bridge);

    expect(screen.getByRole("button", { name: "Início" })).toHaveAttribute("aria-current", "page");
    expect(bridge.pathsOf("api_get")).toEqual(["/auth/me", ...HOME_LOADS, "/v1/models", "/app/conversations", "/me/policy"]);

    await toChat(user);
    expect(screen.getByText("Plano de férias")).toBeInTheDocument();
    expect(screen.getByTestId("month-spend")).toHaveTextContent("US$ 12.35 / 250");
    expect(screen.getByTitle(ME.email)).toHaveTextContent("Ana Lima");
  });

  it("leaves a failed background load silent", async () => {
    const bridge = signedIn({ "/me/policy": new Error("fora do ar"), "/app/conversations": new Error("fora do ar") });
    const { user } = await start(bridge);
    await toChat(user);
    expect(screen.getByText("Nenhuma conversa ainda.")).toBeInTheDocument();
    expect(screen.queryByText("Gasto do mês")).toBeNull();
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it.each([
    ["the remembered model", "m/b", { data: [{ id: "m/a" }, { id: "m/b" }] }, "m/b"],
    ["the first model when none is remembered", null, { data: [{ id: "m/a" }, { id: "m/b" }] }, "m/a"],
    ["nothing when the service offers none", null, { data: [] }, ""],
  ])("chooses %s", async (_, remembered, models, chosen) => {
    if (remembered) window.localStorage.setItem(LAST_MODEL_KEY, remembered);
    const { user } = await start(signedIn({ "/v1/models": models }));
    await toChat(user);
    expect(picker().value).toBe(chosen);
    expect(picker()).toBeEnabled();
  });

  it("signs in from the sign-in screen and then loads the ready data", async () => {
    const bridge = signedIn().answer("session_status", { has_session: false, base: "https://svc.test" }).answer("login", ME);
    const { user } = await start(bridge);
    await user.type(screen.getByLabelText("E-mail"), ME.email);
    await user.type(screen.getByLabelText("Senha"), "x");
    await user.click(screen.getByRole("button", { name: "Entrar" }));

    expect(await screen.findByRole("button", { name: "Início" })).toBeInTheDocument();
    expect(bridge.pathsOf("api_get")).toEqual([...HOME_LOADS, "/v1/models", "/app/conversations", "/me/policy"]);
    expect(bridge.listenerCount("open-conversation")).toBe(1);
  });
});

describe("MainApp conversations", () => {
  it("opens a conversation: its messages, its model, locked", async () => {
    const { user } = await start(signedIn());
    await toChat(user);
    await user.click(screen.getByText("Plano de férias"));

    const area = within(conversationArea());
    expect(area.getByText("Para onde ir em julho?")).toBeInTheDocument();
    expect(area.getByText("Que tal Lisboa?")).toBeInTheDocument();
    expect(picker().value).toBe("m/b");
    expect(picker()).toBeDisabled();
  });

  it("shows a failed open in the banner and keeps what was shown", async () => {
    const { user } = await start(signedIn({ "/app/conversations/2": new Error("Conversa não encontrada") }));
    await toChat(user);
    await user.click(screen.getByText("Plano de férias"));
    await user.click(screen.getByText("Contrato"));

    expect(screen.getByRole("alert")).toHaveTextContent("Conversa não encontrada");
    expect(within(conversationArea()).getByText("Que tal Lisboa?")).toBeInTheDocument();
    expect(picker().value).toBe("m/b");
  });

  it("drops the answer of a conversation the user has already left", async () => {
    const bridge = signedIn();
    const { user } = await start(bridge);
    await toChat(user);
    const first = bridge.hold("api_get");
    await user.click(screen.getByText("Plano de férias"));
    await user.click(screen.getByText("Contrato"));
    await first.resolve(DETAILS[1]);

    expect(within(conversationArea()).getByText("Revise o contrato")).toBeInTheDocument();
    expect(within(conversationArea()).queryByText("Que tal Lisboa?")).toBeNull();
    expect(picker().value).toBe("m/a");
  });

  it("deleting the open conversation empties the view and unlocks the model; the list is reloaded", async () => {
    const bridge = signedIn();
    const { user } = await start(bridge);
    await toChat(user);
    await user.click(screen.getByText("Plano de férias"));
    bridge.answer("api_get", ({ path }: { path?: unknown }) => (path === "/app/conversations" ? { items: [LIST[1]] } : null));

    // the list's row; the open conversation's header has the title too
    const row = within(screen.getByRole("list", { name: "Conversas" })).getByText("Plano de férias").closest("li")!;
    await user.click(within(row).getByTitle("Apagar conversa"));
    await user.click(within(row).getByTitle("Confirmar exclusão"));

    expect(bridge.argsOf("api_delete")).toStrictEqual([{ path: "/app/conversations/1" }]);
    expect(screen.getByText("Como posso ajudar")).toBeInTheDocument();
    expect(picker()).toBeEnabled();
    expect(picker().value).toBe("m/b"); // the model is kept, only unlocked
    expect(screen.queryByText("Plano de férias")).toBeNull();
  });

  it("deleting another conversation leaves the open one alone, and a failed delete is ignored", async () => {
    const bridge = signedIn().fail("api_delete", { status: 500, message: "Erro 500" });
    const { user } = await start(bridge);
    await toChat(user);
    await user.click(screen.getByText("Plano de férias"));

    const row = screen.getByText("Contrato").closest("li")!;
    await user.click(within(row).getByTitle("Apagar conversa"));
    await user.click(within(row).getByTitle("Confirmar exclusão"));

    expect(within(conversationArea()).getByText("Que tal Lisboa?")).toBeInTheDocument();
    expect(picker()).toBeDisabled();
    expect(screen.queryByRole("alert")).toBeNull();
    expect(bridge.pathsOf("api_get").filter((p) => p === "/app/conversations")).toHaveLength(2);
  });

  it("a new conversation keeps the model but unlocks it and clears the view", async () => {
    const { user } = await start(signedIn());
    await toChat(user);
    await user.click(screen.getByText("Contrato"));
    await user.click(screen.getByRole("button", { name: "+ Nova conversa" }));
    expect(screen.getByText("Como posso ajudar")).toBeInTheDocument();
    expect(picker().value).toBe("m/a");
    expect(picker()).toBeEnabled();
  });

  it("opens a conversation handed over by the quick-ask window, in the chat view", async () => {
    const bridge = signedIn();
    await start(bridge);
    const listLoads = bridge.pathsOf("api_get").filter((p) => p === "/app/conversations").length;

    await bridge.deliver("open-conversation", { id: 2 });

    expect(screen.getByRole("button", { name: "Chat" })).toHaveAttribute("aria-current", "page");
    expect(within(conversationArea()).getByText("Revise o contrato")).toBeInTheDocument();
    expect(bridge.pathsOf("api_get").filter((p) => p === "/app/conversations")).toHaveLength(listLoads + 1);
  });

  it("signs out from the settings: logout, then the sign-in screen, no longer listening", async () => {
    const bridge = signedIn();
    const { user } = await start(bridge);
    await toChat(user);
    await user.click(screen.getByText("Plano de férias"));
    await user.click(within(screen.getByRole("navigation")).getByRole("button", { name: "Configurações" }));
    expect(screen.getByRole("dialog")).toHaveTextContent("Velunor Desktop v0.1.0");

    await user.click(screen.getByRole("button", { name: "Sair da conta" }));

    expect(bridge.calls.filter((c) => c.cmd === "logout")).toHaveLength(1);
    expect(await screen.findByRole("button", { name: "Entrar" })).toBeInTheDocument();
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(bridge.listenerCount("open-conversation")).toBe(0);

    // signed in again: the old conversation is gone, the chosen view kept
    bridge.answer("login", ME);
    await user.type(screen.getByLabelText("E-mail"), ME.email);
    await user.type(screen.getByLabelText("Senha"), "x");
    await user.click(screen.getByRole("button", { name: "Entrar" }));
    expect(await screen.findByText("Como posso ajudar")).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Chat" })).toHaveAttribute("aria-current", "page");
  });
});

describe("MainApp conversation wiring", () => {
  it("a file dropped while another view is shown joins the strip; the overlay shows only in the chat view", async () => {
    const bridge = signedIn()
      .answer("api_post", { id: 9 })
      .answer("upload_attachment", { id: 41, file_name: "nota.pdf", size_bytes: 2048 });
    const { user } = await start(bridge);
    expect(bridge.listenerCount("velunor://drag-drop")).toBe(1);

    await bridge.deliver("velunor://drag-drop", { type: "enter", paths: ["/tmp/nota.pdf"] });
    expect(screen.queryByText("Solte o arquivo pra anexar à conversa")).toBeNull();
    await bridge.deliver("velunor://drag-drop", { type: "drop", paths: ["/tmp/nota.pdf"] });
    await toChat(user);

    expect(screen.getByText("📎 nota.pdf")).toBeInTheDocument();
    expect(bridge.argsOf("upload_attachment")).toMatchObject([{ conversationId: 9, path: "/tmp/nota.pdf" }]);
    expect(picker()).toBeDisabled();
  });

  it("a 401 on send shows the sign-in screen; signed in again, the conversation and its banner are back", async () => {
    const bridge = signedIn().answer("api_post", { id: 9 }).fail("chat_stream", { status: 401, message: "Sessão expirada" });
    const { user } = await start(bridge);
    await toChat(user);
    await user.type(screen.getByRole("textbox", { name: "Mensagem" }), "Oi{Enter}");

    expect(await screen.findByRole("button", { name: "Entrar" })).toBeInTheDocument();
    expect(bridge.listenerCount("velunor://drag-drop")).toBe(0);

    bridge.answer("login", ME);
    await user.type(screen.getByLabelText("E-mail"), ME.email);
    await user.type(screen.getByLabelText("Senha"), "x");
    await user.click(screen.getByRole("button", { name: "Entrar" }));
    expect(await screen.findByRole("alert")).toHaveTextContent("Sessão expirada");
    expect(within(conversationArea()).getByText("Oi")).toBeInTheDocument();
  });

  it("a consent request opens the dialog over the window; Continuar streams the answer", async () => {
    const consent = {
      needs_consent: true,
      current_model: "m/a",
      ocr_model: "m/ocr",
      attachments: [{ id: 41, file_name: "nota.pdf", size_bytes: 1, estimate: { brl_low: 0.1, brl_high: 0.2 } }],
    };
    let sends = 0;
    const bridge = signedIn()
      .answer("api_post", { id: 9 })
      .answer("chat_stream", () => {
        if (sends++ === 0) throw { status: 409, message: "Conflito", detail: consent };
        return null;
      });
    const { user } = await start(bridge);
    await toChat(user);
    await user.type(screen.getByRole("textbox", { name: "Mensagem" }), "Leia{Enter}");

    await user.click(await screen.findByRole("button", { name: "Continuar (~R$ 0.10–0.20)" }));
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(bridge.argsOf("chat_stream").map((a) => a.consentAutoRoute)).toEqual([false, true]);
    expect(screen.queryByRole("alert")).toBeNull();
  });
});
