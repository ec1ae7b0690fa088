import { act, screen, within } from "@testing-library/react";
import type { ConversationSummary } from "../../bindings";
import { policyStatus } from "../../testing/records";
import { renderView } from "../../testing/render";
import { ConversationSidebar, DELETE_CONFIRM_MS } from "./ConversationSidebar";

const NOW = Date.parse("2025-03-31T10:00:00Z");
const conversations: ConversationSummary[] = [
  { id: 1, title: "Plano de férias", model: "openai/gpt-4o", updated_at: "2025-03-31T08:00:00Z" },
  { id: 2, title: "", model: "anthropic/claude", updated_at: "2025-03-26T08:00:00Z" },
  { id: 3, title: null, model: "m", updated_at: "2025-03-30T08:00:00Z" },
];

const policy = (spend: number, cap: number | null) => policyStatus(spend, { monthly_spend_cap_usd: cap, rate: 5.1 });

function renderSidebar(props: Partial<Parameters<typeof ConversationSidebar>[0]> = {}, fakeTimers = false) {
  const handlers = { onNew: vi.fn(), onSelect: vi.fn(), onDelete: vi.fn(), onSettings: vi.fn() };
  const rendered = renderView(
    <ConversationSidebar
      me={{ name: "Ana Lima", email: "ana@empresa.com.br" }}
      conversations={conversations}
      selectedId={null}
      policy={null}
      {...handlers}
      {...props}
    />,
    { fakeTimers },
  );
  return { ...rendered, ...handlers };
}

const row = (title: string) => screen.getByText(title).closest("li")!;
const rows = () => within(screen.getByRole("list", { name: "Conversas" })).getAllByRole("listitem");

describe("ConversationSidebar", () => {
  it("lists titles (or 'Sem título') with model and relative day, and opens a row on click", async () => {
    vi.useFakeTimers({ now: NOW, toFake: ["Date"] });
    const { user, onSelect } = renderSidebar({ selectedId: 2 });

    expect(rows().map((r) => r.textContent)).toEqual([
      "Plano de fériasopenai/gpt-4o · hoje",
      "Sem títuloanthropic/claude · 5 d",
      "Sem títulom · ontem",
    ]);
    expect(within(rows()[1]).getByRole("button", { current: true })).toBeInTheDocument();

    await user.click(screen.getByText("Plano de férias"));
    expect(onSelect).toHaveBeenCalledWith(1);
  });

  it("says so when there is no conversation", () => {
    renderSidebar({ conversations: [] });
    expect(screen.getByText("Nenhuma conversa ainda.")).toBeInTheDocument();
  });

  describe("search", () => {
    const titles = [
      { id: 4, title: "Relatório mensal", model: "m", updated_at: "2025-03-30T08:00:00Z" },
      { id: 5, title: "AÇÃO judicial", model: "m", updated_at: "2025-03-30T08:00:00Z" },
      { id: 6, title: "Receitas", model: "m", updated_at: "2025-03-30T08:00:00Z" },
      { id: 7, title: null, model: "m", updated_at: "2025-03-30T08:00:00Z" },
    ];
    const search = () => screen.getByRole("searchbox", { name: "Buscar conversas" });
    const listed = () => rows().map((r) => r.querySelector("span")!.textContent);

    it.each([
      ["relatorio", ["Relatório mensal"]],
      ["RELATÓRIO", ["Relatório mensal"]],
      ["acao", ["AÇÃO judicial"]],
      ["re", ["Relatório mensal", "Receitas"]],
      ["  mensal ", ["Relatório mensal"]],
      ["sem titulo", ["Sem título"]],
      ["", ["Relatório mensal", "AÇÃO judicial", "Receitas", "Sem título"]],
    ])("filters the titles by %j as it is typed, ignoring case and accents", async (query, expected) => {
      const { user } = renderSidebar({ conversations: titles });
      if (query) await user.type(search(), query);
      expect(listed()).toEqual(expected);
    });

    it("says when nothing matches, and Escape clears the field and brings every row back", async () => {
      const { user } = renderSidebar({ conversations: titles });
      await user.type(search(), "orçamento");
      expect(rows().map((r) => r.textContent)).toEqual(["Nenhuma conversa encontrada."]);

      await user.keyboard("{Escape}");
      expect(search()).toHaveValue("");
      expect(listed()).toHaveLength(4);
    });

    it("keeps filtering a list that changes under it", async () => {
      const { user, rerender } = renderSidebar({ conversations: titles });
      await user.type(search(), "relat");
      const handlers = { onNew: vi.fn(), onSelect: vi.fn(), onDelete: vi.fn(), onSettings: vi.fn() };
      rerender(
        <ConversationSidebar
          me={null}
          conversations={[{ id: 8, title: "Relatórios do trimestre", model: "m", updated_at: "2025-03-31T08:00:00Z" }, ...titles]}
          selectedId={null}
          policy={null}
          {...handlers}
        />,
      );
      expect(listed()).toEqual(["Relatórios do trimestre", "Relatório mensal"]);
    });
  });

  it("deletes in two clicks, without opening the row", async () => {
    const { user, onDelete, onSelect } = renderSidebar();
    await user.click(within(row("Plano de férias")).getByTitle("Apagar conversa"));
    expect(onDelete).not.toHaveBeenCalled();

    await user.click(within(row("Plano de férias")).getByTitle("Confirmar exclusão"));
    expect(onDelete).toHaveBeenCalledWith(1);
    expect(onSelect).not.toHaveBeenCalled();
    expect(within(row("Plano de férias")).getByTitle("Apagar conversa")).toBeInTheDocument();
  });

  it("moves the confirmation between rows; each lasts 2.5 s from its own click", async () => {
    vi.useFakeTimers();
    const { user } = renderSidebar({}, true);
    const confirming = () => screen.queryAllByText("confirmar?").map((b) => b.closest("li")!);

    await user.click(within(rows()[0]).getByTitle("Apagar conversa"));
    expect(confirming()).toEqual([rows()[0]]);

    await act(async () => vi.advanceTimersByTime(1500));
    await user.click(within(rows()[1]).getByTitle("Apagar conversa"));
    expect(confirming()).toEqual([rows()[1]]);

    // the first row's 2.5 s end here; the second row's confirmation stays
    await act(async () => vi.advanceTimersByTime(1200));
    expect(confirming()).toEqual([rows()[1]]);

    await act(async () => vi.advanceTimersByTime(DELETE_CONFIRM_MS - 1200));
    expect(confirming()).toEqual([]);
  });

  it.each([
    [policy(12.3456, 250), "US$ 12.35 / 250"],
    [policy(0, null), "US$ 0.00"],
    [policy(1234.5, 99.6), "US$ 1,234.50 / 100"],
    [policy(1500, 2000), "US$ 1,500.00 / 2,000"],
  ])("shows the month's spending line", (status, line) => {
    renderSidebar({ policy: status });
    expect(screen.getByText("Gasto do mês")).toBeInTheDocument();
    expect(screen.getByTestId("month-spend")).toHaveTextContent(line);
  });

  it("shows no spending line while the policy is unknown", () => {
    renderSidebar({ policy: null });
    expect(screen.queryByText("Gasto do mês")).toBeNull();
  });

  it.each([
    [{ name: "Ana Lima", email: "ana@empresa.com.br" }, "Ana Lima"],
    [{ name: "", email: "ana@empresa.com.br" }, "ana@empresa.com.br"],
    [{ name: null, email: "ana@empresa.com.br" }, "ana@empresa.com.br"],
  ])("shows the user's name, else the e-mail, with the e-mail as tooltip", (me, line) => {
    renderSidebar({ me });
    expect(screen.getByTitle("ana@empresa.com.br")).toHaveTextContent(line);
  });

  it("starts a new conversation and opens the settings", async () => {
    const { user, onNew, onSettings } = renderSidebar();
    await user.click(screen.getByRole("button", { name: "+ Nova conversa" }));
    await user.click(screen.getByRole("button", { name: "Configurações" }));
    expect(onNew).toHaveBeenCalledTimes(1);
    expect(onSettings).toHaveBeenCalledTimes(1);
  });

  describe("from the keyboard", () => {
    const opener = (title: string) => within(row(title)).getAllByRole("button")[0];

    it("is one Tab stop, on the open conversation, and the arrow keys, Home and End move between rows", async () => {
      const { user, onSelect } = renderSidebar({ selectedId: 2 });
      await user.tab(); // + Nova conversa
      await user.tab(); // Buscar conversas
      await user.tab();
      const open = () => rows().map((r) => within(r).getAllByRole("button")[0]);
      expect(open()[1]).toHaveFocus();
      expect(open().map((b) => b.tabIndex)).toEqual([-1, 0, -1]);

      for (const [key, at] of [
        ["{ArrowDown}", 2],
        ["{ArrowDown}", 2],
        ["{ArrowUp}", 1],
        ["{Home}", 0],
        ["{End}", 2],
      ] as const) {
        await user.keyboard(key);
        expect(open()[at], key).toHaveFocus();
      }
      // The row last moved to keeps the Tab stop; Tab goes to its delete control, then out.
      expect(open().map((b) => b.tabIndex)).toEqual([-1, -1, 0]);
      await user.tab();
      expect(within(rows()[2]).getByRole("button", { name: "Apagar conversa" })).toHaveFocus();
      await user.tab();
      expect(screen.getByRole("button", { name: "Configurações" })).toHaveFocus();

      await user.tab({ shift: true });
      await user.keyboard("{ArrowUp}{Enter}");
      expect(onSelect).toHaveBeenCalledWith(2);
    });

    it("keeps the focus on the delete control while it asks, and moves it to the next row once confirmed", async () => {
      const { user, onDelete } = renderSidebar();
      opener("Plano de férias").focus();
      await user.tab();
      await user.keyboard("{Enter}");
      expect(within(row("Plano de férias")).getByRole("button", { name: "confirmar?" })).toHaveFocus();
      await user.keyboard(" ");
      expect(onDelete).toHaveBeenCalledWith(1);
      expect(within(rows()[1]).getAllByRole("button")[0]).toHaveFocus();
    });

    it("takes the focus to the search on each new request; the down arrow goes on to the first row shown", async () => {
      const { rerender, user, onSelect } = renderSidebar({ selectedId: 3 });
      const props = { me: null, selectedId: 3, policy: null, onNew() {}, onSelect, onDelete() {}, onSettings() {} };
      rerender(<ConversationSidebar {...props} conversations={conversations} focusList={1} />);
      const search = screen.getByRole("searchbox", { name: "Buscar conversas" });
      expect(search).toHaveFocus();

      await user.keyboard("sem{ArrowDown}");
      expect(within(rows()[0]).getAllByRole("button")[0]).toHaveFocus();
      await user.keyboard("{ArrowDown}{Enter}");
      expect(onSelect).toHaveBeenCalledWith(3);

      rerender(<ConversationSidebar {...props} conversations={[]} focusList={2} />);
      expect(search).toHaveFocus();
      await user.keyboard("{ArrowDown}");
      expect(search).toHaveFocus();
    });
  });
});
