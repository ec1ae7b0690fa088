import { act, screen, within } from "@testing-library/react";
import { mainShortcut } from "../../components/keyboardShortcuts";
import { installFakeBridge } from "../../testing/fakeBridge";
import { policyStatus } from "../../testing/records";
import { renderView } from "../../testing/render";
import { MainApp } from "./MainApp";

async function signedIn() {
  const bridge = installFakeBridge()
    .answer("session_status", { has_session: true, base: "https://svc.test" })
    .answer("get_hotkey", "ctrl+shift+space")
    .answer("plugin:autostart|is_enabled", false)
    .answer("api_get", ({ path }: { path?: unknown }) => {
      if (path === "/auth/me") return { name: "Ana", email: "ana@x.com" };
      if (path === "/me/policy") return policyStatus(1.5);
      if (path === "/v1/models") return { data: [{ id: "m/a" }] };
      if (path === "/app/conversations")
        return { items: [{ id: 7, title: "Férias", model: "m/a", updated_at: new Date().toISOString() }] };
      if (path === "/me/api_keys") return [];
      if (path === "/app/conversations/7") return { model: "m/a", messages: [{ role: "user", content: "Oi" }] };
      return { items: [], total: 0, totals: { requests: 0, tokens_in: 0, tokens_out: 0 }, by_model: [] };
    });
  const rendered = renderView(<MainApp />, { bridge });
  await act(async () => {});
  return rendered;
}

const railButton = (name: string) => within(screen.getByRole("navigation", { name: "Navegação principal" })).getByRole("button", { name });

describe("the main window's keyboard shortcuts", () => {
  it.each([
    [{ key: "n", ctrlKey: true }, { action: "new-conversation" }],
    [{ key: "N", ctrlKey: true }, { action: "new-conversation" }],
    [{ key: "k", ctrlKey: true }, { action: "search-conversations" }],
    [{ key: ",", ctrlKey: true }, { action: "settings" }],
    [{ key: "1", ctrlKey: true }, { action: "view", view: "home" }],
    [{ key: "5", ctrlKey: true }, { action: "view", view: "governance" }],
    [{ key: "6", ctrlKey: true }, null],
    [{ key: "n" }, null],
    [{ key: "n", ctrlKey: true, shiftKey: true }, null],
    [{ key: "k", ctrlKey: true, altKey: true }, null],
  ])("%j is %j", (press, shortcut) => {
    expect(mainShortcut({ ctrlKey: false, altKey: false, shiftKey: false, metaKey: false, ...press })).toEqual(shortcut);
  });

  it("Ctrl+N starts a new conversation in the chat view with the focus in the text box", async () => {
    const { user } = await signedIn();
    await user.keyboard("{Control>}n{/Control}");
    expect(await screen.findByRole("textbox", { name: "Mensagem" })).toHaveFocus();
    expect(railButton("Chat")).toHaveAttribute("aria-current", "page");
  });

  it("Ctrl+K goes to the search above the conversation list", async () => {
    const { user } = await signedIn();
    await user.keyboard("{Control>}k{/Control}");
    expect(await screen.findByRole("searchbox", { name: "Buscar conversas" })).toHaveFocus();
    await user.keyboard("{ArrowDown}");
    const list = await screen.findByRole("list", { name: "Conversas" });
    expect((await within(list).findByText("Férias")).closest("button")).toHaveFocus();
  });

  it("Ctrl+1 to Ctrl+5 move between the rail's views, the focus on the view's rail button", async () => {
    const { user } = await signedIn();
    for (const [digit, name, heading] of [
      ["3", "Uso", "Uso"],
      ["4", "Chaves", "API Keys"],
      ["5", "Governança", "Governança"],
    ]) {
      await user.keyboard(`{Control>}${digit}{/Control}`);
      expect(await screen.findByRole("heading", { level: 1, name: heading })).toBeInTheDocument();
      expect(railButton(name)).toHaveFocus();
    }
  });

  it("Ctrl+, opens the settings, which list the shortcuts; Escape closes them and the focus goes back", async () => {
    const { user } = await signedIn();
    await user.keyboard("{Control>}n{/Control}");
    const composer = await screen.findByRole("textbox", { name: "Mensagem" });
    await user.keyboard("{Control>},{/Control}");
    const dialog = screen.getByRole("dialog", { name: "Configurações" });
    const shortcuts = within(within(dialog).getByRole("region", { name: "Atalhos de teclado" }));
    for (const keys of ["Ctrl+N", "Ctrl+K", "Ctrl+,", "Ctrl+1 a Ctrl+5", "Esc"]) expect(shortcuts.getByText(keys)).toBeInTheDocument();
    expect(within(dialog).getByLabelText("Atalho global da pergunta rápida")).toHaveFocus();

    // No shortcut reaches the window behind the dialog.
    await user.keyboard("{Control>}3{/Control}");
    expect(railButton("Chat")).toHaveAttribute("aria-current", "page");

    await user.keyboard("{Escape}");
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(composer).toHaveFocus();
  });
});
