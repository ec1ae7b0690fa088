import { useEffect, useRef, useState, type KeyboardEvent } from "react";
import { draftKey, useDrafts } from "./drafts";
import { useConversationState, useConversationStore } from "./useConversation";

const MAX_ROWS = 6;

/**
 * The text box of the next message, with "Enviar" (or "Parar" while an answer streams) and the
 * model picker under it. Enter sends the trimmed draft, Shift+Enter breaks the line, Escape stops
 * a streaming answer; the box grows with the draft up to six rows. `onSend` hears of each message
 * sent, before the store takes it. Each new `focus` number puts the focus in the text box. The
 * draft of each conversation is kept apart (`DraftsContext`) and comes back when it is opened again.
 */
export function Composer({ models, focus, onSend }: { models: string[]; focus?: number; onSend: () => void }) {
  const store = useConversationStore();
  const streaming = useConversationState((s) => s.streaming);
  const [draft, setDraft] = useKeptDraft();
  const box = useRef<HTMLTextAreaElement>(null);

  useEffect(() => {
    if (focus) box.current?.focus();
  }, [focus]);

  function send() {
    const text = draft.trim();
    if (text === "" || streaming) return;
    setDraft("", true);
    onSend();
    void store.send(text);
  }

  function onKeyDown(e: KeyboardEvent<HTMLTextAreaElement>) {
    if (e.key === "Escape" && streaming) {
      e.preventDefault();
      store.stop();
      return;
    }
    if (e.key !== "Enter" || e.shiftKey || e.nativeEvent.isComposing) return;
    e.preventDefault();
    send();
  }

  return (
    <>
      <div className="flex items-end gap-2 rounded-2xl border border-v-border bg-v-surface2 p-2 transition focus-within:border-v-cyan">
        <textarea
          ref={box}
          aria-label="Mensagem"
          value={draft}
          rows={Math.min(MAX_ROWS, draft.split("\n").length)}
          onChange={(e) => setDraft(e.target.value, false)}
          onKeyDown={onKeyDown}
          placeholder="Pergunte ao Velunor... (Enter envia, Shift+Enter quebra linha)"
          className="max-h-44 min-w-0 flex-1 resize-none bg-transparent px-2 py-1.5 text-[0.95rem] outline-none placeholder:text-v-muted"
        />
        {streaming ? (
          <button
            type="button"
            aria-label="Parar"
            title="Parar a resposta (Esc)"
            onClick={() => store.stop()}
            className="btn-secondary flex items-center gap-1.5 rounded-xl bg-v-surface1 px-4 py-2 text-sm font-medium hover:border-v-danger hover:text-v-danger"
          >
            <span aria-hidden className="block size-2.5 rounded-[2px] bg-current" />
            Parar
          </button>
        ) : (
          <button
            type="button"
            onClick={send}
            disabled={draft.trim() === ""}
            className="btn-primary rounded-xl px-4 py-2 text-sm disabled:opacity-40"
          >
            Enviar
          </button>
        )}
      </div>
      <div className="mt-2 flex items-center justify-between text-xs text-v-muted">
        <ModelPicker models={models} />
        <span>Arraste arquivos pra anexar</span>
      </div>
    </>
  );
}

// The model of the next conversation created; fixed once the conversation exists.
function ModelPicker({ models }: { models: string[] }) {
  const store = useConversationStore();
  const model = useConversationState((s) => s.model);
  const locked = useConversationState((s) => s.modelLocked);
  return (
    <select
      aria-label="Modelo"
      value={model}
      disabled={locked}
      title={locked ? "O modelo é fixo por conversa" : "Modelo da nova conversa"}
      onChange={(e) => store.setModel(e.target.value)}
      className="rounded-md bg-transparent py-0.5 disabled:opacity-60"
    >
      {models.length === 0 ? (
        <option value="">carregando...</option>
      ) : (
        models.map((id) => (
          <option key={id} value={id} className="bg-v-surface2">
            {id}
          </option>
        ))
      )}
    </select>
  );
}

// The field's text, kept per conversation: switching conversations shows the other's draft, and the
// stored drafts fill the field once they are read. `sent` removes the draft at once.
function useKeptDraft(): [string, (text: string, sent: boolean) => void] {
  const drafts = useDrafts();
  const key = draftKey(useConversationState((s) => s.selectedId));
  const [draft, setDraftText] = useState(() => drafts?.text(key) ?? "");

  useEffect(() => {
    let current = true;
    setDraftText(drafts?.text(key) ?? "");
    void drafts?.loaded.then(() => {
      if (current) setDraftText((typed) => typed || drafts.text(key));
    });
    return () => {
      current = false;
    };
  }, [drafts, key]);

  function setDraft(text: string, sent: boolean) {
    setDraftText(text);
    if (sent) drafts?.drop(key);
    else drafts?.keep(key, text);
  }
  return [draft, setDraft];
}
