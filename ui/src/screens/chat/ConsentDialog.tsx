import type { ConsentRequest } from "../../bindings";
import { ModalDialog } from "../../components/ModalDialog";
import { formatEstimate, sumEstimates } from "./estimate";

/**
 * Asks whether the service may extract the attached files' content with another model, since the
 * conversation's model cannot read them. Only its two buttons close it, and Escape, which is
 * "Cancelar"; the focus starts on "Cancelar", so no key press spends money unasked.
 */
export function ConsentDialog({
  request,
  onConfirm,
  onCancel,
}: {
  request: ConsentRequest;
  onConfirm: () => void;
  onCancel: () => void;
}) {
  const total = sumEstimates(request.attachments.map((a) => a.estimate));
  return (
    <ModalDialog
      labelledBy="consent-title"
      describedBy="consent-text"
      onEscape={onCancel}
      className="w-[27.5rem] max-w-[92vw] rounded-2xl border border-v-border bg-v-surface2 p-5"
    >
      <h2 id="consent-title" className="text-base font-semibold">
        Processar anexo com outro modelo?
      </h2>
      <p id="consent-text" className="mt-2 text-sm text-v-muted">
        O modelo <span className="text-v-ink">{request.current_model}</span> ainda não lê esse arquivo
        diretamente. O Velunor vai extrair o conteúdo com{" "}
        <span className="text-v-cyan-light">{request.ocr_model}</span> e enviar o texto pro modelo da conversa.
      </p>
      <ul role="list" className="mt-3 max-h-40 overflow-y-auto rounded-lg border border-v-border bg-v-bg text-sm">
        {request.attachments.map((a) => (
          <li key={a.id} className="flex items-center justify-between gap-3 px-3 py-2">
            <span className="truncate">📎 {a.file_name}</span>
            <span className="shrink-0 text-xs text-v-muted">{formatEstimate(a.estimate)}</span>
          </li>
        ))}
      </ul>
      <div className="mt-4 flex justify-end gap-2">
        <button type="button" data-autofocus onClick={onCancel} className="btn-secondary px-4 py-2 text-sm">
          Cancelar
        </button>
        <button type="button" onClick={onConfirm} className="btn-primary px-4 py-2 text-sm">
          Continuar ({formatEstimate(total)})
        </button>
      </div>
    </ModalDialog>
  );
}
