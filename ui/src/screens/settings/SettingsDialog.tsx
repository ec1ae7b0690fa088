import { APP_VERSION } from "../../bindings";

/**
 * The main window's settings dialog. Stays mounted and renders nothing while closed. The shortcut,
 * start-at-login and service-address sections join it in a later step.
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
  if (!open) return null;
  return (
    <div className="modal-overlay" onClick={onClose}>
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
            ✕
          </button>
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
