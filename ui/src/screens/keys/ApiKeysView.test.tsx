import { act, fireEvent, screen, within } from "@testing-library/react";
import type { ApiKeyInfo } from "../../bindings";
import { installFakeBridge, type FakeBridge } from "../../testing/fakeBridge";
import { renderView } from "../../testing/render";
import { INVALID_CAP } from "./apiKeysStore";
import { ApiKeysView } from "./ApiKeysView";

const ACTIVE: ApiKeyInfo = {
  id: 7,
  label: "produção",
  key_prefix: "vlr-ab12",
  is_active: true,
  weekly_spend_cap_usd: 12.5,
  week_spend_usd: 3.14159,
};
const REVOKED: ApiKeyInfo = {
  id: 3,
  label: null,
  key_prefix: "vlr-zz99",
  is_active: false,
  weekly_spend_cap_usd: null,
  week_spend_usd: 0.125,
};

/** A key service over a list the test can change; every call is recorded by the fake. */
function service(keys: ApiKeyInfo[] = [ACTIVE, REVOKED]): FakeBridge & { keys: ApiKeyInfo[] } {
  const bridge = installFakeBridge() as FakeBridge & { keys: ApiKeyInfo[] };
  bridge.keys = keys;
  return bridge
    .answer("api_get", () => bridge.keys)
    .answer("api_post", ({ path, body }: { path?: unknown; body?: { label: string | null } }) => {
      if (path !== "/me/api_keys") return null;
      const key: ApiKeyInfo = { ...ACTIVE, id: 8, label: body!.label, key_prefix: "vlr-new1", weekly_spend_cap_usd: null };
      bridge.keys = [key, ...bridge.keys];
      return { ...key, key: "vlr-new1-0123456789abcdef" };
    })
    .answer("api_patch", null)
    .answer("plugin:clipboard-manager|write_text", null) as FakeBridge & { keys: ApiKeyInfo[] };
}

async function show(bridge: FakeBridge, fakeTimers = false) {
  const rendered = renderView(<ApiKeysView />, { bridge, fakeTimers });
  await act(async () => {});
  return rendered;
}

const rows = () => within(screen.getByRole("table")).getAllByRole("row").slice(1);
const row = (prefix: string) => rows().find((r) => r.textContent!.includes(prefix))!;
const labelField = () => screen.getByRole("textbox", { name: "Rótulo da chave" });
const generate = () => screen.getByRole("button", { name: /Gerar chave|Criando/ });
const listings = (bridge: FakeBridge) => bridge.pathsOf("api_get").filter((p) => p === "/me/api_keys").length;

describe("ApiKeysView", () => {
  it("lists the keys with their badges, caps, spending and actions", async () => {
    await show(service());
    const cells = rows().map((r) => within(r).getAllByRole("cell").map((c) => c.textContent));
    expect(cells).toEqual([
      ["produção", "vlr-ab12...", "ativa", "US$ 12.50", "US$ 3.1416", "revogar"],
      ["—", "vlr-zz99...", "revogada", "definir", "US$ 0.125", ""],
    ]);
    expect(within(row("vlr-zz99")).getByRole("button", { name: "definir" })).toBeDisabled();
    expect(within(row("vlr-zz99")).queryByRole("button", { name: "revogar" })).toBeNull();
  });

  it("reads 'carregando...' until the first listing and 'Você ainda não tem chaves.' when there are none", async () => {
    const bridge = service([]);
    const listing = bridge.hold("api_get");
    renderView(<ApiKeysView />, { bridge });
    expect(rows()[0]).toHaveTextContent("carregando...");
    await listing.resolve([]);
    expect(rows()[0]).toHaveTextContent("Você ainda não tem chaves.");
  });

  it.each([
    ["a trimmed label", "  chatbot  ", "chatbot"],
    ["a blank label as null", "   ", null],
    ["no label as null", "", null],
  ])("creates a key with %s, shows it once and keeps the notice through the reload", async (_, typed, sent) => {
    const bridge = service();
    const { user } = await show(bridge);
    if (typed) await user.type(labelField(), typed);
    await user.click(generate());

    expect(bridge.argsOf("api_post")).toEqual([{ path: "/me/api_keys", body: { label: sent } }]);
    const notice = screen.getByRole("region", { name: "Chave criada" });
    expect(within(notice).getByTestId("new-key")).toHaveTextContent("vlr-new1-0123456789abcdef");
    expect(labelField()).toHaveValue("");
    expect(listings(bridge)).toBe(2);
    expect(rows()).toHaveLength(3);
    expect(rows()[0]).toHaveTextContent(sent === null ? "—vlr-new1..." : "chatbotvlr-new1...");

    await user.click(within(notice).getByRole("button", { name: "Ok" }));
    expect(screen.queryByRole("region", { name: "Chave criada" })).toBeNull();
    expect(screen.queryByText("vlr-new1-0123456789abcdef")).toBeNull();
  });

  it("limits the label to 100 characters", async () => {
    await show(service());
    expect(labelField()).toHaveAttribute("maxLength", "100");
  });

  it("ignores a second submission while the first is in flight", async () => {
    const bridge = service();
    const { user } = await show(bridge);
    const creation = bridge.hold("api_post");
    await user.click(generate());
    expect(generate()).toBeDisabled();
    expect(generate()).toHaveTextContent("Criando...");
    await user.type(labelField(), "x{Enter}");
    expect(bridge.argsOf("api_post")).toHaveLength(1);
    await creation.resolve({ key: "vlr-k" });
    expect(generate()).toHaveTextContent("Gerar chave");
  });

  it("a failed creation shows the message, keeps the label and shows no notice", async () => {
    const bridge = service().fail("api_post", { status: 422, message: "Rótulo longo demais" });
    const { user } = await show(bridge);
    await user.type(labelField(), "meu rótulo");
    await user.click(generate());
    expect(screen.getByRole("alert")).toHaveTextContent("Rótulo longo demais");
    expect(labelField()).toHaveValue("meu rótulo");
    expect(screen.queryByRole("region", { name: "Chave criada" })).toBeNull();
  });

  it("copies the new key through the shell and reads 'Copiado!' for 1.5 seconds", async () => {
    vi.useFakeTimers();
    const bridge = service();
    const { user } = await show(bridge, true);
    await user.click(generate());
    await act(async () => {});
    await user.click(screen.getByRole("button", { name: "Copiar" }));
    await act(async () => {});
    expect(bridge.argsOf("plugin:clipboard-manager|write_text")).toEqual([{ text: "vlr-new1-0123456789abcdef", secret: true }]);
    expect(screen.getByRole("button", { name: "Copiado!" })).toBeInTheDocument();
    await act(async () => vi.advanceTimersByTime(1499));
    expect(screen.getByRole("button", { name: "Copiado!" })).toBeInTheDocument();
    await act(async () => vi.advanceTimersByTime(1));
    expect(screen.getByRole("button", { name: "Copiar" })).toBeInTheDocument();
  });

  it("a copy that fails leaves the button reading 'Copiar' and shows nothing", async () => {
    const bridge = service().fail("plugin:clipboard-manager|write_text", "sem área de transferência");
    const { user } = await show(bridge);
    await user.click(generate());
    await user.click(screen.getByRole("button", { name: "Copiar" }));
    expect(screen.getByRole("button", { name: "Copiar" })).toBeInTheDocument();
    expect(screen.queryByRole("alert")).toBeNull();
  });

  describe("a copy made from a selection", () => {
    const KEY = "vlr-new1-0123456789abcdef";
    const key = () => screen.getByTestId("new-key");
    const heading = () => screen.getByRole("heading", { name: "Chave criada — copie agora" });
    const writes = (bridge: FakeBridge) => bridge.argsOf("plugin:clipboard-manager|write_text");

    async function withNewKey() {
      const bridge = service();
      const { user } = await show(bridge);
      await user.click(generate());
      return bridge;
    }

    /** Selects as a mouse drag does, from an offset in one element's text to one in another's. */
    function select(from: Element, fromOffset: number, to: Element, toOffset: number) {
      const range = document.createRange();
      range.setStart(from.firstChild!, fromOffset);
      range.setEnd(to.firstChild!, toOffset);
      document.getSelection()!.removeAllRanges();
      document.getSelection()!.addRange(range);
    }

    /** Fires the clipboard event where WebKit does, on the element the selection starts in, and
     *  lets what it set off run. `prevented`: the page's own copy was; `writtenAtOnce`: the
     *  clipboard writes asked for before the event returned, which the clipboard WebKit empties
     *  after a cancelled copy would lose. */
    async function press(bridge: FakeBridge, event: "copy" | "cut", on: Element) {
      let prevented = false;
      let writtenAtOnce = 0;
      await act(async () => {
        prevented = !fireEvent[event](on);
        writtenAtOnce = writes(bridge).length;
        await new Promise((resolve) => setTimeout(resolve, 0));
      });
      return { prevented, writtenAtOnce };
    }

    it.each([
      ["a copy of the key", "copy", key, 0, key, KEY.length, KEY],
      ["a cut of the key", "cut", key, 0, key, KEY.length, KEY],
      ["a copy of part of the key", "copy", key, 4, key, 8, "new1"],
      ["a copy from the heading into the key", "copy", heading, 0, key, 8, "Chave criada — copie agoravlr-new1"],
    ] as const)(
      "%s goes through the shell as a secret, as selected, instead of the page's copy",
      async (_, event, from, fromOffset, to, toOffset, copied) => {
        const bridge = await withNewKey();
        select(from(), fromOffset, to(), toOffset);
        expect(await press(bridge, event, from())).toEqual({ prevented: true, writtenAtOnce: 0 });
        expect(writes(bridge)).toEqual([{ text: copied, secret: true }]);
        expect(screen.getByRole("button", { name: "Copiado!" })).toBeInTheDocument();
      },
    );

    it("a copy of other text on the page stays the page's own", async () => {
      const bridge = await withNewKey();
      const note = screen.getByText(/única vez/);
      select(note, 0, note, 10);
      expect((await press(bridge, "copy", note)).prevented).toBe(false);
      expect(writes(bridge)).toEqual([]);
    });
  });

  it("revokes a key at once, without a confirmation, and lists again", async () => {
    const bridge = service();
    const { user } = await show(bridge);
    bridge.keys = [{ ...ACTIVE, is_active: false }, REVOKED];
    await user.click(within(row("vlr-ab12")).getByRole("button", { name: "revogar" }));
    expect(bridge.argsOf("api_post")).toEqual([{ path: "/me/api_keys/7/revoke" }]);
    expect(row("vlr-ab12")).toHaveTextContent("revogada");
    expect(listings(bridge)).toBe(2);
  });

  it("a failed revocation shows its message and leaves the row as it was", async () => {
    const bridge = service().fail("api_post", { status: 404, message: "Chave não encontrada." });
    const { user } = await show(bridge);
    await user.click(within(row("vlr-ab12")).getByRole("button", { name: "revogar" }));
    expect(screen.getByRole("alert")).toHaveTextContent("Chave não encontrada.");
    expect(row("vlr-ab12")).toHaveTextContent("ativa");
    expect(listings(bridge)).toBe(1);
  });

  describe("weekly cap", () => {
    async function edit(bridge: FakeBridge) {
      const rendered = await show(bridge);
      await rendered.user.click(within(row("vlr-ab12")).getByRole("button", { name: "US$ 12.50" }));
      return { ...rendered, field: screen.getByRole("spinbutton", { name: "Teto semanal em dólares" }) };
    }

    it.each([
      ["25", 25],
      ["0", 0],
      ["  7.5 ", 7.5],
      ["", null],
    ])("saves the cap text %j as %j, then closes the editor and lists again", async (text, cap) => {
      const bridge = service();
      const { user, field } = await edit(bridge);
      expect(field).toHaveValue(12.5);
      await user.clear(field);
      if (text.trim()) await user.type(field, text.trim());
      bridge.keys = [{ ...ACTIVE, weekly_spend_cap_usd: cap }, REVOKED];
      await user.click(screen.getByRole("button", { name: "Salvar teto" }));
      expect(bridge.argsOf("api_patch")).toEqual([{ path: "/me/api_keys/7", body: { weekly_spend_cap_usd: cap } }]);
      expect(screen.queryByRole("spinbutton")).toBeNull();
      expect(within(row("vlr-ab12")).getByTitle("Definir teto semanal do funcionário")).toHaveTextContent(cap === null ? "definir" : /^US\$ \d/);
      expect(listings(bridge)).toBe(2);
    });

    it("refuses a negative cap with the message, keeps the editor open and calls nothing", async () => {
      const bridge = service();
      const { user, field } = await edit(bridge);
      fireEvent.change(field, { target: { value: "-5" } });
      await user.click(screen.getByRole("button", { name: "Salvar teto" }));
      expect(screen.getByRole("alert")).toHaveTextContent(INVALID_CAP);
      expect(screen.getByRole("spinbutton")).toBeInTheDocument();
      expect(bridge.argsOf("api_patch")).toEqual([]);
    });

    it("a rejected cap keeps the editor open with the service's message", async () => {
      const bridge = service().fail("api_patch", { status: 409, message: "Esta chave foi revogada" });
      const { user } = await edit(bridge);
      await user.click(screen.getByRole("button", { name: "Salvar teto" }));
      expect(screen.getByRole("alert")).toHaveTextContent("Esta chave foi revogada");
      expect(screen.getByRole("spinbutton")).toBeInTheDocument();
    });

    it("cancel closes the editor without a call; a key without a cap starts empty", async () => {
      const bridge = service([{ ...ACTIVE, weekly_spend_cap_usd: null }]);
      const { user } = await show(bridge);
      await user.click(screen.getByRole("button", { name: "definir" }));
      expect(screen.getByRole("spinbutton")).toHaveValue(null);
      await user.click(screen.getByRole("button", { name: "Cancelar" }));
      expect(screen.queryByRole("spinbutton")).toBeNull();
      expect(bridge.argsOf("api_patch")).toEqual([]);
    });
  });

  it("a failed listing shows its message and keeps the last list", async () => {
    const bridge = service();
    const { user } = await show(bridge);
    bridge.fail("api_get", { status: 500, message: "Erro 500" });
    await user.click(generate());
    expect(screen.getByRole("alert")).toHaveTextContent("Erro 500");
    expect(rows()).toHaveLength(2);
  });
});
