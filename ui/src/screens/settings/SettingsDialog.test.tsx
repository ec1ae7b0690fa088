import { screen, waitFor } from "@testing-library/react";
import { useState } from "react";
import { installFakeBridge, type FakeBridge } from "../../testing/fakeBridge";
import { renderView } from "../../testing/render";
import { SettingsDialog } from "./SettingsDialog";

function shell(): FakeBridge {
  return installFakeBridge()
    .answer("get_hotkey", "ctrl+shift+space")
    .answer("hotkey_status", { state: "active", command: "velunor-desktop --quick-ask" })
    .answer("session_status", { has_session: true, base: "https://svc.test" })
    .answer("plugin:autostart|is_enabled", true)
    .answer("plugin:autostart|enable", null)
    .answer("plugin:autostart|disable", null)
    .answer("set_hotkey", null)
    .answer("set_base", null)
    .answer("get_answer_notices", true)
    .answer("set_answer_notices", null);
}

/** The dialog inside a stand-in main window with a button that opens it again. */
function Harness({ onLogout = () => {} }: { onLogout?: () => void }) {
  const [open, setOpen] = useState(true);
  return (
    <>
      <button type="button" onClick={() => setOpen(true)}>
        abrir
      </button>
      <SettingsDialog open={open} onClose={() => setOpen(false)} onLogout={onLogout} />
    </>
  );
}

async function openDialog(bridge: FakeBridge, onLogout?: () => void) {
  const rendered = renderView(<Harness onLogout={onLogout} />, { bridge });
  await screen.findByDisplayValue("https://svc.test");
  return rendered;
}

const hotkeyField = () => screen.getByLabelText("Atalho global da pergunta rápida");
const autostartBox = () => screen.getByRole("checkbox", { name: "Iniciar com o sistema" });

describe("SettingsDialog", () => {
  it("loads the shortcut, the address and start at login when it opens", async () => {
    await openDialog(shell());
    expect(hotkeyField()).toHaveValue("ctrl+shift+space");
    expect(screen.getByLabelText("URL da API")).toHaveValue("https://svc.test");
    expect(autostartBox()).toBeChecked();
    expect(screen.getByText(/^Velunor Desktop v\d/)).toBeInTheDocument();
  });

  it.each([
    ["  alt+space  ", "alt+space"],
    ["", ""],
  ])("sends the shortcut %j trimmed as %j and shows the shell's answer", async (typed, sent) => {
    const bridge = shell().fail("set_hotkey", "Atalho inválido: ");
    const { user } = await openDialog(bridge);
    await user.clear(hotkeyField());
    if (typed) await user.type(hotkeyField(), typed);
    await user.click(screen.getByRole("button", { name: "Aplicar" }));
    expect(bridge.argsOf("set_hotkey")).toEqual([{ hotkey: sent }]);
    expect(await screen.findByText("Atalho inválido:")).toBeInTheDocument();
  });

  it("confirms an applied shortcut", async () => {
    const { user } = await openDialog(shell());
    await user.click(screen.getByRole("button", { name: "Aplicar" }));
    expect(await screen.findByText("Atalho atualizado.")).toBeInTheDocument();
  });

  it("names the command to bind in the desktop's keyboard settings only while no shortcut is in force", async () => {
    const bridge = shell();
    const { user } = await openDialog(bridge);
    const line = () => screen.queryByText(/Sem atalho global neste sistema/);
    expect(line()).not.toBeInTheDocument();

    // A refused shortcut leaves none in force: the dialog asks again after every "Aplicar".
    bridge
      .fail("set_hotkey", "Não consegui registrar o atalho: o portal da área de trabalho recusou o pedido")
      .answer("hotkey_status", { state: "unavailable", command: "/opt/velunor/velunor-desktop --quick-ask" });
    await user.click(screen.getByRole("button", { name: "Aplicar" }));
    expect(await screen.findByText(/Sem atalho global neste sistema/)).toHaveTextContent(
      "associe o comando /opt/velunor/velunor-desktop --quick-ask a uma tecla",
    );

    bridge.answer("set_hotkey", null).answer("hotkey_status", { state: "active", command: "velunor-desktop --quick-ask" });
    await user.click(screen.getByRole("button", { name: "Aplicar" }));
    await screen.findByText("Atalho atualizado.");
    await waitFor(() => expect(line()).not.toBeInTheDocument());
  });

  it("switches start at login only when the shell agrees", async () => {
    const bridge = shell();
    const { user } = await openDialog(bridge);
    await user.click(autostartBox());
    expect(bridge.argsOf("plugin:autostart|disable")).toHaveLength(1);
    expect(autostartBox()).not.toBeChecked();

    bridge.fail("plugin:autostart|enable", "negado");
    await user.click(autostartBox());
    expect(bridge.argsOf("plugin:autostart|enable")).toHaveLength(1);
    expect(autostartBox()).not.toBeChecked();
  });

  it("shows and switches the answer notification as the shell holds it", async () => {
    const bridge = shell().answer("get_answer_notices", false);
    const { user } = await openDialog(bridge);
    const box = screen.getByRole("checkbox", { name: "Avisar quando uma resposta ficar pronta" });
    await waitFor(() => expect(box).not.toBeChecked());
    await user.click(box);
    expect(bridge.argsOf("set_answer_notices")).toEqual([{ enabled: true }]);
    await waitFor(() => expect(box).toBeChecked());
    bridge.fail("set_answer_notices", "Não consegui salvar a configuração.");
    await user.click(box);
    expect(bridge.argsOf("set_answer_notices")).toEqual([{ enabled: true }, { enabled: false }]);
    expect(box).toBeChecked();
  });

  it("opens unchecked when start at login cannot be read", async () => {
    await openDialog(shell().fail("plugin:autostart|is_enabled", "indisponível"));
    expect(autostartBox()).not.toBeChecked();
  });

  it("saves the trimmed address without signing out", async () => {
    const logout = vi.fn();
    const bridge = shell();
    const { user } = await openDialog(bridge, logout);
    const field = screen.getByLabelText("URL da API");
    await user.clear(field);
    await user.type(field, " https://outro.test ");
    await user.click(screen.getByRole("button", { name: "Salvar" }));
    expect(bridge.argsOf("set_base")).toEqual([{ base: "https://outro.test" }]);
    expect(await screen.findByText("URL salva. Se trocou de servidor, entre de novo.")).toBeInTheDocument();
    expect(logout).not.toHaveBeenCalled();
    expect(bridge.argsOf("logout")).toHaveLength(0);
  });

  it("reopening clears the result lines and replaces unapplied edits", async () => {
    const bridge = shell().fail("set_base", { status: 0, message: "Falha de conexão: recusada" });
    const { user } = await openDialog(bridge);
    await user.click(screen.getByRole("button", { name: "Salvar" }));
    await user.click(screen.getByRole("button", { name: "Aplicar" }));
    await screen.findByText("Falha de conexão: recusada");
    await user.type(hotkeyField(), "x");

    await user.click(screen.getByRole("button", { name: "Fechar" }));
    expect(screen.queryByRole("dialog")).not.toBeInTheDocument();
    await user.click(screen.getByRole("button", { name: "abrir" }));
    expect(await screen.findByDisplayValue("ctrl+shift+space")).toBe(hotkeyField());
    expect(screen.queryByText("Falha de conexão: recusada")).not.toBeInTheDocument();
    expect(screen.queryByText("Atalho atualizado.")).not.toBeInTheDocument();
  });

  it("keeps the last texts when the reloads fail", async () => {
    const bridge = shell();
    const { user } = await openDialog(bridge);
    await user.type(hotkeyField(), "+k");
    await user.click(screen.getByRole("button", { name: "Fechar" }));
    bridge.fail("get_hotkey", "falhou").fail("session_status", "falhou");
    await user.click(screen.getByRole("button", { name: "abrir" }));
    expect(hotkeyField()).toHaveValue("ctrl+shift+space+k");
    expect(screen.getByLabelText("URL da API")).toHaveValue("https://svc.test");
  });

  it("closes on the overlay, not on a click inside", async () => {
    const { user } = await openDialog(shell());
    await user.click(screen.getByRole("heading", { name: "Configurações" }));
    await user.click(hotkeyField());
    expect(screen.getByRole("dialog")).toBeInTheDocument();
    await user.click(screen.getByTestId("modal-overlay"));
    expect(screen.queryByRole("dialog")).not.toBeInTheDocument();
  });

  it("signs out through the main window", async () => {
    const logout = vi.fn();
    const { user } = await openDialog(shell(), logout);
    await user.click(screen.getByRole("button", { name: "Sair da conta" }));
    expect(logout).toHaveBeenCalledOnce();
  });
});
