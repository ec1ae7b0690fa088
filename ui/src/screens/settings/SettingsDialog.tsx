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
import { TextField } from "../../components/TextField";

/**
 * The main window's settings dialog: the quick-ask shortcut, start at login, the service address,
 * the version and sign-out. Stays mounted while closed (rendering nothing) so the fields keep what
 * was typed; every opening reloads them from the shell and clears the result lines.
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
    <div className="modal-overlay" onClick={onClose} data-testid="settings-overlay">
      <div
        role="dialog"
        aria-modal="true"
        aria-labelledby="settings-title"
        className="modal-dialog w-[26rem]"
        onClick={(e) => e.stopPropagation()}
      >
        <div className="flex items-center justify-between">
          <h2 id="settings-title" className="text-base font-semibold">
            Configurações
          </h2>
          <button
            type="button"
            aria-label="Fechar"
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
            onChange={(e) => setHotkey(e.target.value)}
            inputClassName="min-w-0 flex-1 bg-v-bg px-3 py-2"
            after={
              <button type="button" onClick={() => void applyHotkey()} className="btn-primary px-3 py-2 text-sm">
                Aplicar
              </button>
            }
          />
          {hotkeyMessage && <p className="mt-1 text-xs text-v-muted">{hotkeyMessage}</p>}
          {hotkeyStatus?.state === "unavailable" && (
            <p className="mt-1 text-xs text-v-muted">
              Sem atalho global neste sistema: associe o comando <code>{hotkeyStatus.command}</code> a uma tecla
              nas configurações de teclado.
            </p>
          )}
        </div>

        <label className="mt-3 flex cursor-pointer items-center gap-2 text-sm">
          <input type="checkbox" checked={autostart} onChange={() => void toggleAutostart()} className="accent-v-cyan" />
          Iniciar com o sistema
        </label>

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
          {baseMessage && <p className="mt-1 text-xs text-v-muted">{baseMessage}</p>}
        </div>

        <div className="mt-4 flex items-center justify-between border-t border-v-border pt-4">
          <span className="text-xs text-v-muted">Velunor Desktop v{APP_VERSION}</span>
          <button type="button" onClick={onLogout} className="btn-danger px-3 py-1.5 text-sm">
            Sair da conta
          </button>
        </div>
      </div>
    </div>
  );
}
