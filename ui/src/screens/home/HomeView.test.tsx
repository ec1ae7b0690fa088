import { act, screen, within } from "@testing-library/react";
import type { PolicyStatus, UsageSummary } from "../../bindings";
import { installFakeBridge, type FakeBridge } from "../../testing/fakeBridge";
import { policyStatus } from "../../testing/records";
import { renderView } from "../../testing/render";
import { HomeView } from "./HomeView";

const ME = { name: "Marina Azevedo", email: "marina@empresa.com.br" };

const status = (spend: number, cap: number | null, rate: number | null = 5.4) =>
  policyStatus(spend, { monthly_spend_cap_usd: cap, rate });

const SUMMARY: UsageSummary = {
  totals: { requests: 1234, tokens_in: 1_500_000, tokens_out: 250_000 },
  by_model: [
    { provider: "boreal", model: "boreal/nimbo-pro", requests: 40 },
    { provider: "aurora", model: "aurora/atlas-2", requests: 100 },
    { provider: "cerrado", model: "cerrado/ipe-8b", requests: 40 },
  ],
};

function service(policy: PolicyStatus | Error, summary: UsageSummary | Error = SUMMARY): FakeBridge {
  const answers: Record<string, unknown> = { "/me/policy": policy, "/me/usage/summary?days=30": summary };
  return installFakeBridge().answer("api_get", ({ path }: { path?: unknown }) => {
    const answer = answers[String(path)];
    if (answer === undefined) throw { status: 404, message: "Erro 404" };
    if (answer instanceof Error) throw { status: 500, message: answer.message };
    return answer;
  });
}

async function show(bridge: FakeBridge, props: Partial<Parameters<typeof HomeView>[0]> = {}) {
  const onNavigate = vi.fn();
  const onNewChat = vi.fn();
  const rendered = renderView(<HomeView me={ME} onNavigate={onNavigate} onNewChat={onNewChat} {...props} />, {
    bridge,
  });
  await act(async () => {});
  return { ...rendered, onNavigate, onNewChat };
}

const tile = (label: string) => screen.getByRole("region", { name: label });
const bar = () => screen.queryByTestId("cap-bar");

describe("HomeView", () => {
  it("greets the user by first name and asks for the policy and 30 days of usage together", async () => {
    const bridge = service(status(10, null));
    const hold = bridge.hold("api_get");
    renderView(<HomeView me={ME} onNavigate={() => {}} onNewChat={() => {}} />, { bridge });
    expect(screen.getByRole("heading", { level: 1 })).toHaveTextContent("Olá, Marina.");
    // The second request went out before the first one answered.
    expect(bridge.pathsOf("api_get")).toEqual(["/me/policy", "/me/usage/summary?days=30"]);
    await hold.resolve(status(10, null));
    expect(within(tile("Gasto do mês")).getByText("R$ 54,00")).toBeInTheDocument();
  });

  it("shows the spending in reais with the dollars and the cap beneath", async () => {
    await show(service(status(1234.5, 2000)));
    const spend = tile("Gasto do mês");
    expect(spend).toHaveTextContent("R$ 6.666,30");
    expect(spend).toHaveTextContent("US$ 1,234.50 · teto US$ 2,000.00");
    expect(tile("Requisições (30d)")).toHaveTextContent("1.2K");
    expect(tile("Tokens (30d)")).toHaveTextContent("1.75M1.50M in · 250.0K out");
  });

  it.each([
    ["no rate", null],
    ["a rate of 0", 0],
  ])("with %s shows dollars and says the exchange rate is unavailable", async (_, rate) => {
    await show(service(status(12.5, null, rate)));
    expect(tile("Gasto do mês")).toHaveTextContent(/^Gasto do mêsUS\$ 12\.50câmbio indisponível$/);
    expect(bar()).toBeNull();
  });

  it.each([
    // spend, cap, bar width, bar colour, alert text (none when null)
    [79.6, 100, "79.6%", "bg-v-cyan", null],
    [80, 100, "80%", "bg-v-danger", "Você já usou 80% do teto mensal. Ao atingir 100% as requisições são bloqueadas."],
    [250, 100, "100%", "bg-v-danger", "Você já usou 100% do teto mensal. Ao atingir 100% as requisições são bloqueadas."],
  ])("spending %s of a cap of %s: bar at %s", async (spend, cap, width, colour, alert) => {
    await show(service(status(spend, cap)));
    expect(bar()).toHaveStyle({ width });
    expect(bar()).toHaveClass(colour);
    if (alert) expect(screen.getByRole("alert")).toHaveTextContent(alert);
    else expect(screen.queryByRole("alert")).toBeNull();
  });

  it("a cap of 0 draws no bar and raises no alert, but still names the cap", async () => {
    await show(service(status(5, 0)));
    expect(bar()).toBeNull();
    expect(screen.queryByRole("alert")).toBeNull();
    expect(tile("Gasto do mês")).toHaveTextContent(/teto US\$ 0\.00$/);
  });

  it("lists requests per model, most first, ties in the service's order, bars scaled to the most", async () => {
    await show(service(status(0, null)));
    const rows = within(screen.getByRole("list", { name: "Uso por modelo" })).getAllByRole("listitem");
    expect(rows.map((row) => row.textContent)).toEqual([
      "aurora/atlas-2100 req",
      "boreal/nimbo-pro40 req",
      "cerrado/ipe-8b40 req",
    ]);
    const widths = rows.map((row) => (row.querySelector("[style]") as HTMLElement).style.width);
    expect(widths).toEqual(["100%", "40%", "40%"]);
  });

  it("a failure of either request shows its message and leaves every figure empty", async () => {
    await show(service(status(10, 100), new Error("Erro 500")));
    expect(screen.getByRole("alert")).toHaveTextContent("Erro 500");
    expect(tile("Gasto do mês")).toHaveTextContent("US$ 0.00câmbio indisponível");
    expect(tile("Requisições (30d)")).toHaveTextContent("—");
    expect(tile("Tokens (30d)")).toHaveTextContent(/^Tokens \(30d\)—$/);
    expect(screen.getByText("Nenhuma chamada nos últimos 30 dias.")).toBeInTheDocument();
  });

  it("its buttons start a chat and open the keys and the usage views", async () => {
    const { user, onNavigate, onNewChat } = await show(service(status(0, null)));
    await user.click(screen.getByRole("button", { name: "+ Nova conversa" }));
    await user.click(screen.getByRole("button", { name: "Minhas chaves" }));
    await user.click(screen.getByRole("button", { name: "Ver uso detalhado" }));
    expect(onNewChat).toHaveBeenCalledOnce();
    expect(onNavigate.mock.calls).toEqual([["keys"], ["usage"]]);
  });
});
