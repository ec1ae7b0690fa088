import { act, screen, within } from "@testing-library/react";
import type { UsageEntry, UsagePage } from "../../bindings";
import { installFakeBridge, type FakeBridge } from "../../testing/fakeBridge";
import { renderView } from "../../testing/render";
import { USAGE_PAGE_SIZE, UsageView } from "./UsageView";

function entry(id: number, fields: Partial<UsageEntry> = {}): UsageEntry {
  return {
    id,
    created_at: "2026-03-05T14:07:09Z",
    model: "aurora/atlas-2",
    provider: "aurora",
    tokens_in: 1234,
    tokens_out: 56,
    latency_ms: 870,
    upstream_status: 200,
    stream: false,
    ...fields,
  };
}

/** A history of `total` events, served a page at a time by offset. */
function history(total: number): FakeBridge {
  return installFakeBridge().answer("api_get", ({ path }: { path?: unknown }) => {
    const match = /^\/me\/usage\?limit=(\d+)&offset=(\d+)$/.exec(String(path));
    if (!match) throw { status: 404, message: "Erro 404" };
    const [limit, offset] = [Number(match[1]), Number(match[2])];
    const count = Math.max(0, Math.min(limit, total - offset));
    return { total, items: Array.from({ length: count }, (_, i) => entry(offset + i + 1)) } satisfies UsagePage;
  });
}

async function show(bridge: FakeBridge) {
  const rendered = renderView(<UsageView />, { bridge });
  await act(async () => {});
  return rendered;
}

const rows = () => within(screen.getByRole("table")).getAllByRole("row").slice(1);
const pager = () => screen.queryByRole("navigation", { name: "Páginas" });
const button = (name: string) => screen.getByRole("button", { name });

describe("UsageView", () => {
  beforeEach(() => vi.stubEnv("TZ", "America/Sao_Paulo"));
  afterEach(() => vi.unstubAllEnvs());

  it("shows one row per event with its formatted cells", async () => {
    const bridge = installFakeBridge().answer("api_get", {
      total: 2,
      items: [
        entry(1, { stream: true }),
        entry(2, { tokens_in: null, tokens_out: null, latency_ms: null, upstream_status: 502 }),
      ],
    });
    await show(bridge);
    expect(bridge.pathsOf("api_get")).toEqual(["/me/usage?limit=50&offset=0"]);
    const cells = rows().map((row) => within(row).getAllByRole("cell").map((cell) => cell.textContent));
    expect(cells).toEqual([
      ["05/03/2026, 11:07:09", "aurora/atlas-2", "aurora", "1.234", "56", "870 ms", "200stream"],
      ["05/03/2026, 11:07:09", "aurora/atlas-2", "aurora", "—", "—", "—", "502"],
    ]);
    expect(within(rows()[0]).getByText("200")).toHaveClass("text-v-ok");
    expect(within(rows()[1]).getByText("502")).toHaveClass("text-v-danger");
  });

  it("an event without a status shows a dash in the success colour", async () => {
    await show(installFakeBridge().answer("api_get", { total: 1, items: [entry(1, { upstream_status: null })] }));
    expect(within(rows()[0]).getAllByText("—").at(-1)).toHaveClass("text-v-ok");
  });

  it("reads 'carregando...' until the first page, then 'Nenhuma chamada ainda.' when empty", async () => {
    const bridge = installFakeBridge();
    const page = bridge.hold("api_get");
    renderView(<UsageView />, { bridge });
    expect(rows()[0]).toHaveTextContent("carregando...");
    await page.resolve({ total: 0, items: [] });
    expect(rows()[0]).toHaveTextContent("Nenhuma chamada ainda.");
    expect(pager()).toBeNull();
  });

  it("shows no page bar for exactly 50 events", async () => {
    await show(history(USAGE_PAGE_SIZE));
    expect(rows()).toHaveLength(50);
    expect(pager()).toBeNull();
  });

  it("pages through 51 events: the bar, the disabled ends and the offsets asked for", async () => {
    const bridge = history(51);
    const { user } = await show(bridge);
    expect(pager()).toHaveTextContent("51 eventos · página 1/2");
    expect(button("Anterior")).toBeDisabled();
    expect(button("Próxima")).toBeEnabled();

    await user.click(button("Próxima"));
    expect(pager()).toHaveTextContent("51 eventos · página 2/2");
    expect(rows()).toHaveLength(1);
    expect(button("Próxima")).toBeDisabled();
    expect(button("Anterior")).toBeEnabled();

    await user.click(button("Anterior"));
    expect(pager()).toHaveTextContent("página 1/2");
    expect(bridge.pathsOf("api_get")).toEqual([
      "/me/usage?limit=50&offset=0",
      "/me/usage?limit=50&offset=50",
      "/me/usage?limit=50&offset=0",
    ]);
  });

  it("keeps the previous rows while the next page loads, and drops a page that is no longer current", async () => {
    const bridge = history(120);
    const { user } = await show(bridge);
    const second = bridge.hold("api_get");
    await user.click(button("Próxima"));
    expect(rows()[0]).toHaveTextContent("aurora/atlas-2");
    expect(rows()).toHaveLength(50);

    // The user moves on to page 3 before page 2 has answered; page 2's late answer is dropped.
    await user.click(button("Próxima"));
    expect(pager()).toHaveTextContent("120 eventos · página 3/3");
    expect(rows()).toHaveLength(20);
    await second.resolve({ total: 120, items: [entry(999)] });
    expect(rows()).toHaveLength(20);
  });

  it("shows a failure and keeps it after a later page loads", async () => {
    const bridge = history(120);
    const { user } = await show(bridge);
    const failing = bridge.hold("api_get");
    await user.click(button("Próxima"));
    await failing.reject({ status: 500, message: "Erro 500" });
    expect(screen.getByRole("alert")).toHaveTextContent("Erro 500");
    expect(rows()).toHaveLength(50);
    await user.click(button("Próxima"));
    expect(pager()).toHaveTextContent("página 3/3");
    expect(screen.getByRole("alert")).toHaveTextContent("Erro 500");
  });
});
