import { CloseIcon } from "../../components/icons";
import { formatBytes } from "../../format/bytes";
import type { UploadingFile } from "./displayMessage";
import { formatEstimate } from "./estimate";
import { useConversationState, useConversationStore } from "./useConversation";

const CHIP = "flex items-center gap-2 rounded-lg border border-v-border bg-v-surface2 px-2.5 py-1.5 text-xs";

/**
 * The files of the next message, one chip each: those attached, with their size and cost range
 * once estimated, then those still uploading (or waiting for their turn), with their progress
 * once an upload is slow. ✕ takes a file off. Nothing while there are none.
 */
export function AttachmentStrip() {
  const store = useConversationStore();
  const attachments = useConversationState((s) => s.attachments);
  const uploading = useConversationState((s) => s.uploading);
  if (attachments.length + uploading.length === 0) return null;
  return (
    <ul role="list" className="mb-2 flex flex-wrap gap-2" aria-label="Anexos da próxima mensagem">
      {attachments.map((a) => (
        <li key={a.id} className={CHIP}>
          <span className="max-w-44 truncate">📎 {a.file_name}</span>
          <span className="text-v-muted">{formatBytes(a.size_bytes)}</span>
          {a.estimate && (
            <span className="text-v-cyan-light" title="Estimativa de custo no modelo atual">
              {formatEstimate(a.estimate)}
            </span>
          )}
          <RemoveChip onClick={() => store.removeAttachment(a.id)} />
        </li>
      ))}
      {uploading.map((u) => (
        <li key={`upload-${u.key}`} className={CHIP}>
          <span className="max-w-44 truncate">📎 {u.fileName}</span>
          {u.slow && u.total > 0 && <UploadProgress file={u} />}
          <RemoveChip onClick={() => store.removeUpload(u.key)} />
        </li>
      ))}
    </ul>
  );
}

function RemoveChip({ onClick }: { onClick: () => void }) {
  return (
    <button
      type="button"
      title="Remover anexo"
      aria-label="Remover anexo"
      onClick={onClick}
      className="text-v-muted transition hover:text-v-danger"
    >
      <CloseIcon size={12} />
    </button>
  );
}

// A bar and the percentage of the file handed to the network so far.
function UploadProgress({ file }: { file: UploadingFile }) {
  const percent = Math.min(100, Math.floor((file.sent / file.total) * 100));
  return (
    <>
      <span
        role="progressbar"
        aria-label={`Enviando ${file.fileName}`}
        aria-valuemin={0}
        aria-valuemax={100}
        aria-valuenow={percent}
        className="h-1.5 w-16 overflow-hidden rounded-full bg-v-surface1"
      >
        <span className="block h-full rounded-full bg-v-cyan transition-[width]" style={{ width: `${percent}%` }} />
      </span>
      <span className="w-8 text-right text-v-muted tabular-nums">{percent}%</span>
    </>
  );
}
