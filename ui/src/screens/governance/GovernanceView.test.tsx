import { act, fireEvent, screen, within } from "@testing-library/react";
import type { ModelPolicy, PolicyCatalog } from "../../bindings";
import { installFakeBridge, type FakeBridge } from "../../testing/fakeBridge";
import { policyStatus } from "../../testing/records";
import { renderView } from "../../testing/render";
import { GovernanceView } from "./GovernanceView";
import { INVALID_CAP } from "./governanceStore";
import { capInDollars, capText, offeredModels, toggled } from "./policyForm";

const CATALOG: PolicyCatalog = {
  providers: ["aurora", "boreal", "cerrado"],
  models: [
    { model: "aurora/atlas-2", provider: "aurora" },
    { model: "aurora/atlas-2-mini", provider: "aurora" },
    { model: "boreal/nimbo-pro", provider: "boreal" },
    { model: "cerrado/ipe-8b", provider: "cerrado" },
  ],
};

const POLICY: ModelPolicy = {
  enabled: true,
  mode: "allowlist",
  allowed_providers: ["aurora"],
  denied_providers: ["cerrado"],
  allowed_models: ["boreal/nimbo-pro"],
  denied_models: [],
  monthly_spend_cap_usd: 20,
};

function service(policy: Partial<ModelPolicy> = {}, rate: number | null = 5.1): FakeBridge {
  const status = policyStatus(12.3456, { ...POLICY, ...policy, rate });
  return installFakeBridge()
    .answer("api_get", ({ path }: { path?: unknown }) => {
      if (path === "/me/policy/catalog") return CATALOG;
      if (path === "/me/policy") return status;
      throw { status: 404, message: "Erro 404" };
    })
    .answer("api_put", null);
}

async function show(bridge: FakeBridge) {
  const rendered = renderView(<GovernanceView />, { bridge });
  await act(async () => {});
  return rendered;
}

const group = (name: string) => screen.getByRole("group", { name });
const chips = (name: string) => {
  const list = within(group(name)).queryByRole("list", { name: `${name}: selecionados` });
  return list ? within(list).getAllByRole("listitem").map((chip) => chip.textContent) : [];
};
const capField = () => screen.getByRole("spinbutton", { name: "Teto geral da conta (mensal, opcional)" });
const modeSelect = () => screen.getByRole("combobox", { name: "Regra de modelos & provedores" });
const saved = (bridge: FakeBridge) => bridge.argsOf("api_put").map((a) => a.body as ModelPolicy);

async function openList(user: ReturnType<typeof renderView>["user"], name: string) {
  await user.click(within(group(name)).getByRole("button", { expanded: false }));
  return screen.getByRole("list", { name });
}

describe("policy form rules", () => {
  it("toggles a value off where it stands, or on at the end", () => {
    expect(toggled(["a", "b", "c"], "b")).toEqual(["a", "c"]);
    expect(toggled(["a", "c"], "b")).toEqual(["a", "c", "b"]);
  });

  it.each([
    ["denylist hides the models of denied providers", "denylist", [], ["cerrado", "boreal"], ["aurora/atlas-2", "aurora/atlas-2-mini"]],
    ["denylist without denied providers offers all", "denylist", ["aurora"], [], CATALOG.models.map((m) => m.model)],
    ["allowlist offers only the allowed providers' models", "allowlist", ["boreal"], ["aurora"], ["boreal/nimbo-pro"]],
    ["allowlist without providers offers all", "allowlist", [], ["aurora"], CATALOG.models.map((m) => m.model)],
  ] as const)("%s", (_, mode, allowed, denied, offered) => {
    const options = offeredModels(CATALOG, mode, { allowed, denied });
    expect(options.map((o) => o.value)).toEqual(offered);
  });

  it.each([
    [20, 5.1, "102"],
    [20, null, "20"],
    [12.5, null, "12.5"],
    [null, 5.1, ""],
  ])("shows a cap of %s dollars at rate %s as %j", (cap, rate, text) => expect(capText(cap, rate)).toBe(text));

  it.each([
    [100, 5.1, 19.61],
    [100, null, 100],
    [0, 5.1, 0],
  ])("turns %s typed at rate %s into %s dollars", (amount, rate, dollars) =>
    expect(capInDollars(amount, rate)).toBe(dollars),
  );
});

describe("GovernanceView", () => {
  it("loads the catalogue and the policy together and fills the form from them", async () => {
    const bridge = service();
    await show(bridge);
    expect(bridge.pathsOf("api_get")).toEqual(["/me/policy/catalog", "/me/policy"]);
    expect(screen.getByText("gasto da conta no mês:")).toHaveTextContent("US$ 12.346");
    expect(screen.getByRole("checkbox", { name: "Regras de modelo ativas" })).toBeChecked();
    expect(modeSelect()).toHaveValue("allowlist");
    expect(screen.getByText("Apenas os marcados ficam liberados; o resto é bloqueado.")).toBeInTheDocument();
    expect(chips("Provedores permitidos")).toEqual(["aurora"]);
    expect(within(group("Provedores permitidos")).getByRole("button", { expanded: false })).toHaveTextContent(
      "1 selecionado",
    );
    // A selected model outside the offered options (boreal is not allowed) keeps its chip.
    expect(chips("Modelos permitidos")).toEqual(["boreal/nimbo-pro"]);
    expect(capField()).toHaveValue(102);
    expect(screen.getByText(/trava roda em dólar/)).toHaveTextContent(
      "≈ US$ 20.00 — a trava roda em dólar (câmbio: US$ 1 = R$ 5,10).",
    );
  });

  it("shows denied selections in danger chips and offers no model of a denied provider", async () => {
    const { user } = await show(service({ mode: "denylist", denied_models: ["aurora/atlas-2"] }));
    const chip = screen.getByRole("button", { name: "Remover cerrado" }).closest("li");
    expect(chip).toHaveTextContent("cerrado");
    expect(chip).toHaveClass("text-v-danger");
    const list = await openList(user, "Modelos bloqueados");
    expect(within(list).getAllByRole("checkbox").map((box) => box.closest("label")!.textContent)).toEqual([
      "aurora/atlas-2",
      "aurora/atlas-2-mini",
      "boreal/nimbo-pro",
    ]);
    // One header per provider group.
    expect(within(list).getAllByRole("presentation").map((h) => h.textContent)).toEqual(["aurora", "boreal"]);
    expect(within(list).getByRole("checkbox", { name: "aurora/atlas-2" })).toBeChecked();
  });

  it("toggles from the list, which stays open, and from the chips; two read '2 selecionados'", async () => {
    const bridge = service();
    const { user } = await show(bridge);
    const list = await openList(user, "Provedores permitidos");
    await user.click(within(list).getByRole("checkbox", { name: "boreal" }));
    expect(screen.getByRole("list", { name: "Provedores permitidos" })).toBeInTheDocument();
    expect(chips("Provedores permitidos")).toEqual(["aurora", "boreal"]);
    expect(within(group("Provedores permitidos")).getByRole("button", { expanded: true })).toHaveTextContent(
      "2 selecionados",
    );
    await user.click(screen.getByTestId("multiselect-backdrop"));
    expect(screen.queryByRole("list", { name: "Provedores permitidos" })).toBeNull();

    await user.click(screen.getByRole("button", { name: "Remover aurora" }));
    expect(chips("Provedores permitidos")).toEqual(["boreal"]);
  });

  it("switching modes keeps both pairs, and saves all four lists", async () => {
    const bridge = service();
    const { user } = await show(bridge);
    await user.selectOptions(modeSelect(), "denylist");
    expect(chips("Provedores bloqueados")).toEqual(["cerrado"]);
    await user.click(screen.getByRole("button", { name: "Remover cerrado" }));
    await user.selectOptions(modeSelect(), "off");
    expect(screen.queryByRole("group", { name: /Provedores/ })).toBeNull();
    await user.selectOptions(modeSelect(), "allowlist");
    expect(chips("Provedores permitidos")).toEqual(["aurora"]);
    expect(chips("Modelos permitidos")).toEqual(["boreal/nimbo-pro"]);

    await user.click(screen.getByRole("button", { name: "Salvar regras" }));
    expect(saved(bridge)).toEqual([
      {
        enabled: true,
        mode: "allowlist",
        allowed_providers: ["aurora"],
        denied_providers: [],
        allowed_models: ["boreal/nimbo-pro"],
        denied_models: [],
        monthly_spend_cap_usd: 20,
      },
    ]);
    expect(screen.getByRole("status")).toHaveTextContent("Salvo.");
  });

  it("with the rules off dims the rules block but still saves the cap, with enabled false", async () => {
    const bridge = service({}, null);
    const { user } = await show(bridge);
    await user.click(screen.getByRole("checkbox", { name: "Regras de modelo ativas" }));
    expect(screen.getByRole("checkbox", { name: "Regras de modelo desligadas" })).not.toBeChecked();
    const block = screen.getByTestId("rules-block");
    expect(block).toHaveClass("pointer-events-none", "opacity-50");
    expect(block).toHaveAttribute("inert");

    await user.clear(capField());
    await user.type(capField(), "35.5");
    await user.click(screen.getByRole("button", { name: "Salvar regras" }));
    expect(saved(bridge)[0]).toMatchObject({ enabled: false, monthly_spend_cap_usd: 35.5 });
  });

  it.each([
    // rate, cap text typed, dollars saved, conversion line (none when null)
    [5.1, "100", 19.61, "≈ US$ 19.61 — a trava roda em dólar (câmbio: US$ 1 = R$ 5,10)."],
    [5.1, "", null, "A trava roda em dólar (câmbio: US$ 1 = R$ 5,10)."],
    [5.1, "0", 0, "A trava roda em dólar (câmbio: US$ 1 = R$ 5,10)."],
    [5.4321, "100", 18.41, "≈ US$ 18.41 — a trava roda em dólar (câmbio: US$ 1 = R$ 5,432)."],
    [null, "100", 100, null],
    [0, "100", 100, null],
  ])("at rate %s a cap text of %j saves %s dollars", async (rate, text, dollars, line) => {
    const bridge = service({}, rate);
    const { user } = await show(bridge);
    expect(screen.getByText(rate ? "R$" : "US$")).toBeInTheDocument();
    await user.clear(capField());
    if (text) await user.type(capField(), text);
    if (line) expect(screen.getByText(/trava roda em dólar/)).toHaveTextContent(line);
    else expect(screen.queryByText(/trava roda em dólar/)).toBeNull();
    await user.click(screen.getByRole("button", { name: "Salvar regras" }));
    expect(saved(bridge)[0].monthly_spend_cap_usd).toBe(dollars);
  });

  it("refuses a cap of -5 without a call", async () => {
    const bridge = service();
    const { user } = await show(bridge);
    fireEvent.change(capField(), { target: { value: "-5" } });
    await user.click(screen.getByRole("button", { name: "Salvar regras" }));
    expect(screen.getByRole("alert")).toHaveTextContent(INVALID_CAP);
    expect(bridge.argsOf("api_put")).toEqual([]);
    expect(screen.getByRole("button", { name: "Salvar regras" })).toBeEnabled();
  });

  it("shows the service's refusal and keeps the edits; 'Salvando...' while it is under way", async () => {
    const bridge = service();
    const { user } = await show(bridge);
    const put = bridge.hold("api_put");
    await user.selectOptions(modeSelect(), "denylist");
    await user.click(screen.getByRole("button", { name: "Salvar regras" }));
    expect(screen.getByRole("button", { name: "Salvando..." })).toBeDisabled();
    await put.reject({ status: 422, message: "Modo inválido" });
    expect(screen.getByRole("alert")).toHaveTextContent("Modo inválido");
    expect(modeSelect()).toHaveValue("denylist");
    expect(screen.queryByRole("status")).toBeNull();
  });

  it("a failed load shows its message and no form, with US$ 0.00 spent", async () => {
    const bridge = service().fail("api_get", { status: 500, message: "Erro 500" });
    await show(bridge);
    expect(screen.getByRole("alert")).toHaveTextContent("Erro 500");
    expect(screen.queryByRole("button", { name: "Salvar regras" })).toBeNull();
    expect(screen.getByText("gasto da conta no mês:")).toHaveTextContent("US$ 0.00");
  });
});
