import { useEffect, useState } from "react";
import {
  APP_VERSION,
  bindings,
  disableAutostart,
  enableAutostart,
  errorMessage,
  isAutostartEnabled,
  type HotkeyStatus,
} from "../../bindings";
import { CLOSE_ICON } from "../../components/icons";
import { SHORTCUT_LIST } from "../../components/keyboardShortcuts";
import { ModalDialog } from "../../components/ModalDialog";
import { TextField } from "../../components/TextField";
import { ProxySettings } from "../../components/ProxySettings";
import { AnswerNoticesBox } from "./AnswerNoticesBox";

/**
 * The main window's settings dialog: the quick-ask shortcut, start at login, answer notifications,
 * the service address and the proxy, the keyboard shortcuts, the version and sign-out. Stays
 * mounted while closed (rendering nothing) so the fields keep what was typed; every opening
 * reloads them from the shell and clears the result lines. Escape, "✕" and a click on the overlay close it.
 */
export function SettingsDialog({
  open,
  onClose,
  onLogout,
}: {
  open: boolean;
  onClose: () => void;
  onLogout: () => void;
}) {
  const [hotkey, setHotkey] = useState("");
  const [hotkeyMessage, setHotkeyMessage] = useState("");
  const [hotkeyStatus, setHotkeyStatus] = useState<HotkeyStatus | null>(null);
  const [autostart, setAutostart] = useState(false);
  const [base, setBase] = useState("");
  const [baseMessage, setBaseMessage] = useState("");

  useEffect(() => {
    if (!open) return;
    setHotkeyMessage("");
    setBaseMessage("");
    // Three independent reloads: a failure keeps the field's last text, except start at login,
    // which reads as off when its state cannot be known.
    bindings.getHotkey().then(setHotkey, () => {});
    bindings.hotkeyStatus().then(setHotkeyStatus, () => {});
    bindings.sessionStatus().then((status) => setBase(status.base), () => {});
    isAutostartEnabled().then(
      (enabled) => setAutostart(enabled === true),
      () => setAutostart(false),
    );
  }, [open]);

  if (!open) return null;

  async function applyHotkey() {
    setHotkeyMessage("");
    try {
      await bindings.setHotkey(hotkey.trim());
      setHotkeyMessage("Atalho atualizado.");
    } catch (failure) {
      setHotkeyMessage(errorMessage(failure));
    }
    bindings.hotkeyStatus().then(setHotkeyStatus, () => {});
  }

  async function toggleAutostart() {
    try {
      await (autostart ? disableAutostart() : enableAutostart());
      setAutostart(!autostart);
    } catch {
      // the box keeps showing the state the shell still has
    }
  }

  async function saveBase() {
    setBaseMessage("");
    try {
      await bindings.setBase(base.trim());
      setBaseMessage("URL salva. Se trocou de servidor, entre de novo.");
    } catch (failure) {
      setBaseMessage(errorMessage(failure));
    }
  }

  return (
    <ModalDialog
      labelledBy="settings-title"
      onEscape={onClose}
      onOverlayClick={onClose}
      className="modal-dialog max-h-[92vh] w-[26rem] overflow-y-auto"
    >
      <div className="flex items-center justify-between">
        <h2 id="settings-title" className="text-base font-semibold">
          Configurações
        </h2>
        <button
          type="button"
          aria-label="Fechar"
          title="Fechar"
          onClick={onClose}
          className="text-v-muted transition hover:text-v-ink"
        >
          {CLOSE_ICON}
        </button>
      </div>

      <div className="mt-4">
        <TextField
          label="Atalho global da pergunta rápida"
          value={hotkey}
          placeholder="ctrl+shift+space"
          data-autofocus
          onChange={(e) => setHotkey(e.target.value)}
          inputClassName="min-w-0 flex-1 bg-v-bg px-3 py-2"
          after={
            <button type="button" onClick={() => void applyHotkey()} className="btn-primary px-3 py-2 text-sm">
              Aplicar
            </button>
          }
        />
        <div role="status">{hotkeyMessage && <p className="mt-1 text-xs text-v-muted">{hotkeyMessage}</p>}</div>
        {hotkeyStatus?.state === "unavailable" && (
          <p className="mt-1 text-xs text-v-muted">
            Sem atalho global neste sistema: associe o comando <code>{hotkeyStatus.command}</code> a uma tecla nas
            configurações de teclado.
          </p>
        )}
      </div>

      <label className="mt-3 flex cursor-pointer items-center gap-2 text-sm">
        <input type="checkbox" checked={autostart} onChange={() => void toggleAutostart()} className="accent-v-cyan" />
        Iniciar com o sistema
      </label>
      <AnswerNoticesBox />

      <div className="mt-4 border-t border-v-border pt-4">
        <TextField
          label="URL da API"
          value={base}
          onChange={(e) => setBase(e.target.value)}
          inputClassName="min-w-0 flex-1 bg-v-bg px-3 py-2"
          after={
            <button type="button" onClick={() => void saveBase()} className="btn-secondary px-3 py-2 text-sm">
              Salvar
            </button>
          }
        />
        <div role="status">{baseMessage && <p className="mt-1 text-xs text-v-muted">{baseMessage}</p>}</div>
        <div className="mt-3">
          <ProxySettings />
        </div>
      </div>

      <section aria-labelledby="shortcuts-title" className="mt-4 border-t border-v-border pt-4">
        <h3 id="shortcuts-title" className="field-label">
          Atalhos de teclado
        </h3>
        <dl className="grid grid-cols-[auto_1fr] gap-x-4 gap-y-1 text-xs">
          {SHORTCUT_LIST.map(([keys, does]) => (
            <div key={keys} className="contents">
              <dt>
                <kbd className="font-sans text-v-ink">{keys}</kbd>
              </dt>
              <dd className="text-v-muted">{does}</dd>
            </div>
          ))}
        </dl>
      </section>

      <div className="mt-4 flex items-center justify-between border-t border-v-border pt-4">
        <span className="text-xs text-v-muted">Velunor Desktop v{APP_VERSION}</span>
        <button type="button" onClick={onLogout} className="btn-danger px-3 py-1.5 text-sm">
          Sair da conta
        </button>
      </div>
    </ModalDialog>
  );
}
