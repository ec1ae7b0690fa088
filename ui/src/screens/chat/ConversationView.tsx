import { memo, useEffect, useLayoutEffect, useRef, useState, type KeyboardEvent } from "react";
import { ErrorBox } from "../../components/ErrorBox";
import { CloseIcon } from "../../components/icons";
import { preloadMarkdown } from "../../components/markdown/MarkdownView";
import { TypingIndicator } from "../../components/TypingIndicator";
import { AnswerBody } from "./AnswerBody";
import { formatBytes } from "../../format/bytes";
import type { DisplayMessage, PendingAttachment } from "./displayMessage";
import { formatEstimate } from "./estimate";

// Within this many pixels of the end, the list keeps following new text.
const FOLLOW_WITHIN_PX = 80;
const MAX_ROWS = 6;

/**
 * The open conversation: its messages (answers as Markdown, growing while they stream) and the
 * composer with the error banner, the strip of files for the next message, the text box and the
 * model picker. While files are dragged over the window, an overlay invites the drop. Each new
 * `focusComposer` number puts the focus in the text box.
 *
 * For screen readers the messages are a log that announces each answer once, whole, when it
 * has finished: the answer still streaming stands outside the log, and joins it as a new entry
 * when it ends. A conversation opened or started anew gets a new log, so its history is not read
 * out as if it had just arrived.
 */
export function ConversationView({
  messages,
  streaming,
  models,
  model,
  modelLocked,
  onModelChange,
  attachments,
  onRemoveAttachment,
  dragOver,
  error,
  onSend,
  focusComposer,
}: {
  messages: DisplayMessage[];
  streaming: boolean;
  models: string[];
  model: string;
  modelLocked: boolean;
  onModelChange: (model: string) => void;
  attachments: PendingAttachment[];
  onRemoveAttachment: (id: number) => void;
  dragOver: boolean;
  error: string;
  onSend: (text: string) => void;
  focusComposer?: number;
}) {
  const [draft, setDraft] = useState("");
  const list = useRef<HTMLDivElement>(null);
  const composer = useRef<HTMLTextAreaElement>(null);
  const follow = useRef(true);
  const log = logKey(messages);

  useEffect(() => {
    if (focusComposer) composer.current?.focus();
  }, [focusComposer]);

  useEffect(() => void preloadMarkdown(), []);

  useLayoutEffect(() => {
    const el = list.current;
    if (el && follow.current) el.scrollTop = el.scrollHeight;
  }, [messages]);

  // Answers of an opened conversation turn into Markdown after they are shown, which changes the
  // list's height with no new message: the list keeps following the end through that too.
  const empty = messages.length === 0;
  useEffect(() => {
    const el = list.current;
    const content = el?.firstElementChild;
    if (!el || !content || typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(() => {
      if (follow.current) el.scrollTop = el.scrollHeight;
    });
    observer.observe(content);
    return () => observer.disconnect();
  }, [empty]);

  function onScroll() {
    const el = list.current;
    if (el) follow.current = el.scrollHeight - el.scrollTop - el.clientHeight < FOLLOW_WITHIN_PX;
  }

  function send() {
    const text = draft.trim();
    if (text === "" || streaming) return;
    setDraft("");
    follow.current = true;
    onSend(text);
  }

  function onKeyDown(e: KeyboardEvent<HTMLTextAreaElement>) {
    if (e.key !== "Enter" || e.shiftKey || e.nativeEvent.isComposing) return;
    e.preventDefault();
    send();
  }

  const rows = Math.min(MAX_ROWS, draft.split("\n").length);
  const streamed = messages.at(-1)?.pending ? messages.at(-1) : undefined;
  const settled = streamed ? messages.slice(0, -1) : messages;

  return (
    <main className="relative flex min-w-0 flex-1 flex-col bg-v-bg" aria-label="Conversa">
      {dragOver && (
        <div className="pointer-events-none absolute inset-2 z-20 flex items-center justify-center rounded-2xl border-2 border-dashed border-v-cyan bg-v-cyan/10">
          <span className="text-sm font-medium">Solte o arquivo pra anexar à conversa</span>
        </div>
      )}

      <div ref={list} onScroll={onScroll} className="min-h-0 flex-1 overflow-y-auto px-6 py-5" data-testid="message-list">
        {messages.length === 0 ? (
          <div className="flex h-full flex-col items-center justify-center text-center">
            <p className="text-2xl font-semibold">
              Como posso ajudar<span className="text-v-cyan">?</span>
            </p>
            <p className="mt-2 max-w-sm text-sm text-v-muted">
              Escolha o modelo abaixo, pergunte qualquer coisa ou arraste um arquivo pra cá.
            </p>
          </div>
        ) : (
          <div className="mx-auto flex max-w-3xl flex-col gap-5">
            <div key={log.id} role="log" aria-label="Mensagens">
              <ol role="list" className="flex flex-col gap-5">
                {settled.map((m, i) => (
                  <Message key={i} message={m} live={i >= log.history} />
                ))}
              </ol>
            </div>
            {streamed && <StreamingAnswer message={streamed} />}
          </div>
        )}
      </div>

      <div className="border-t border-v-border px-6 py-4">
        <div className="mx-auto max-w-3xl">
          <ErrorBox message={error} className="mb-2" />
          {attachments.length > 0 && (
            <ul role="list" className="mb-2 flex flex-wrap gap-2" aria-label="Anexos da próxima mensagem">
              {attachments.map((a) => (
                <li
                  key={a.id}
                  className="flex items-center gap-2 rounded-lg border border-v-border bg-v-surface2 px-2.5 py-1.5 text-xs"
                >
                  <span className="max-w-44 truncate">📎 {a.file_name}</span>
                  <span className="text-v-muted">{formatBytes(a.size_bytes)}</span>
                  {a.estimate && (
                    <span className="text-v-cyan-light" title="Estimativa de custo no modelo atual">
                      {formatEstimate(a.estimate)}
                    </span>
                  )}
                  <button
                    type="button"
                    title="Remover anexo"
                    aria-label="Remover anexo"
                    onClick={() => onRemoveAttachment(a.id)}
                    className="text-v-muted transition hover:text-v-danger"
                  >
                    <CloseIcon size={12} />
                  </button>
                </li>
              ))}
            </ul>
          )}
          <div className="flex items-end gap-2 rounded-2xl border border-v-border bg-v-surface2 p-2 transition focus-within:border-v-cyan">
            <textarea
              ref={composer}
              aria-label="Mensagem"
              value={draft}
              rows={rows}
              onChange={(e) => setDraft(e.target.value)}
              onKeyDown={onKeyDown}
              placeholder="Pergunte ao Velunor... (Enter envia, Shift+Enter quebra linha)"
              className="max-h-44 min-w-0 flex-1 resize-none bg-transparent px-2 py-1.5 text-[0.95rem] outline-none placeholder:text-v-muted"
            />
            <button
              type="button"
              onClick={send}
              disabled={streaming || draft.trim() === ""}
              className="btn-primary rounded-xl px-4 py-2 text-sm disabled:opacity-40"
            >
              {streaming ? "..." : "Enviar"}
            </button>
          </div>
          <div className="mt-2 flex items-center justify-between text-xs text-v-muted">
            <select
              aria-label="Modelo"
              value={model}
              disabled={modelLocked}
              title={modelLocked ? "O modelo é fixo por conversa" : "Modelo da nova conversa"}
              onChange={(e) => onModelChange(e.target.value)}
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
            <span>Arraste arquivos pra anexar</span>
          </div>
        </div>
      </div>
    </main>
  );
}

// Each list gets its log by the identity of its first message: appending keeps that object,
// while opening another conversation or starting a new one does not, and the log is made anew
// instead of updated. The messages the log starts with are its history; those after arrive while
// it is shown.
interface Log {
  id: number;
  history: number;
}
const logs = new WeakMap<DisplayMessage, Log>();
let lastLogId = 0;
function logKey(messages: DisplayMessage[]): Log {
  const first = messages[0];
  if (!first) return { id: 0, history: 0 };
  let log = logs.get(first);
  if (!log) {
    log = { id: ++lastLogId, history: messages.filter((m) => !m.pending).length };
    logs.set(first, log);
  }
  return log;
}

// The answer while it streams, outside the log so that no screen reader reads it piece by piece.
function StreamingAnswer({ message }: { message: DisplayMessage }) {
  return (
    <div data-testid="answer" aria-busy="true">
      {message.content === "" ? <TypingIndicator /> : <AnswerBody content={message.content} pending />}
    </div>
  );
}

// A message re-renders only when it changes. The user's own words are not read back to them, nor
// is the history a log starts with (whose answers turn into Markdown once scrolled near); an
// answer that arrives while the log is shown is drawn whole at once and read once.
const Message = memo(function Message({ message, live }: { message: DisplayMessage; live: boolean }) {
  if (message.role === "user") {
    return (
      <li aria-live="off" className="max-w-[80%] self-end rounded-2xl rounded-br-md bg-v-surface1 px-4 py-2.5 text-[0.95rem] whitespace-pre-wrap">
        {message.attachments && message.attachments.length > 0 && (
          <span className="mb-1.5 flex flex-wrap gap-1.5">
            {message.attachments.map((a) => (
              <span key={a.id} className="rounded-lg border border-v-border bg-v-surface2 px-2 py-0.5 text-[0.7rem] text-v-muted">
                📎 {a.file_name}
              </span>
            ))}
          </span>
        )}
        {message.content}
      </li>
    );
  }
  return (
    <li data-testid="answer" className="answer-done" aria-live={live ? undefined : "off"}>
      <AnswerBody content={message.content} pending={false} eager={live} />
    </li>
  );
});
