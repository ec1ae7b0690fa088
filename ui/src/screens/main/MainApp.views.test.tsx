import { act, screen } from "@testing-library/react";
import { installFakeBridge } from "../../testing/fakeBridge";
import { policyStatus } from "../../testing/records";
import { renderView } from "../../testing/render";
import { MainApp } from "./MainApp";

const VIEWS = [
  [
    "Início",
    "/me/usage/summary?days=30",
    (model: string) => ({ totals: { requests: 1, tokens_in: 1, tokens_out: 1 }, by_model: [{ provider: "p", model, requests: 1 }] }),
  ],
  [
    "Uso",
    "/me/usage?limit=50&offset=0",
    (model: string) => ({
      total: 1,
      items: [{ id: 1, created_at: "2026-01-01T00:00:00Z", model, provider: "p", stream: false }],
    }),
  ],
  [
    "Chaves",
    "/me/api_keys",
    (label: string) => [{ id: 1, label, key_prefix: "vlr-1", is_active: true, week_spend_usd: 0 }],
  ],
] as const;

describe("MainApp's account views", () => {
  it.each(VIEWS)("%s ignores an answer that arrives after it was left and shown again", async (view, path, answer) => {
    let settleFirst!: (value: unknown) => void;
    let visits = 0;
    const bridge = installFakeBridge()
      .answer("session_status", { has_session: true, base: "https://svc.test" })
      .answer("api_get", ({ path: asked }: { path?: unknown }) => {
        if (asked === path) {
          visits += 1;
          return visits === 1 ? new Promise((resolve) => (settleFirst = resolve)) : answer("nova-visita");
        }
        if (asked === "/auth/me") return { name: "Ana", email: "ana@x.com" };
        if (asked === "/me/policy") return policyStatus(1.5);
        if (asked === "/v1/models") return { data: [] };
        if (asked === "/app/conversations") return { items: [] };
        throw { status: 404, message: "Erro 404" };
      });
    const { user } = renderView(<MainApp />, { bridge });
    await act(async () => {});
    const go = (name: string) => user.click(screen.getByRole("button", { name }));

    if (view !== "Início") await go(view);
    await go("Governança");
    await go(view);
    expect(await screen.findByText("nova-visita")).toBeInTheDocument();

    await act(async () => settleFirst(answer("visita-antiga")));
    expect(screen.getByText("nova-visita")).toBeInTheDocument();
    expect(screen.queryByText("visita-antiga")).toBeNull();
  });
});
