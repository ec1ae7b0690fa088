import { memo, useEffect, useLayoutEffect, useRef, useState, type KeyboardEvent, type RefObject } from "react";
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
 * For screen readers the messages are a log that reads nothing by itself: not the history of a
 * conversation opened, not an answer piece by piece. When an answer has finished, its text as
 * drawn is read once, through the log's announcer.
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
  const announcer = useAnswerAnnouncer(messages, list);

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
          <div role="log" aria-label="Mensagens" aria-live="off" className="mx-auto max-w-3xl">
            <ol role="list" className="flex flex-col gap-5">
              {messages.map((m, i) => (
                <Message key={i} message={m} />
              ))}
            </ol>
            <p ref={announcer} aria-live="polite" className="sr-only" data-testid="answer-announcer" />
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

/**
 * The announcer of the log: empty while an answer streams, and given the answer's text as drawn
 * once it has finished, so that a screen reader reads it once, whole. An answer that ends after
 * the conversation was left (or another was opened) is not read.
 */
function useAnswerAnnouncer(messages: DisplayMessage[], list: RefObject<HTMLDivElement | null>) {
  const announcer = useRef<HTMLParagraphElement>(null);
  // The first message of the conversation whose answer is streaming, while one is.
  const streamingIn = useRef<DisplayMessage | null>(null);

  useEffect(() => {
    const last = messages.at(-1);
    if (last?.role === "assistant" && last.pending) {
      if (!streamingIn.current && announcer.current) announcer.current.textContent = "";
      streamingIn.current = messages[0];
      return;
    }
    const sameConversation = streamingIn.current !== null && streamingIn.current === messages[0];
    streamingIn.current = null;
    if (!sameConversation || last?.role !== "assistant" || !last.content || !announcer.current) return;
    const drawn = [...(list.current?.querySelectorAll("[data-testid=answer]") ?? [])].at(-1)?.textContent;
    announcer.current.textContent = drawn || last.content;
  }, [messages, list]);

  return announcer;
}

// A message re-renders only when it changes: while an answer streams, only the last one does.
const Message = memo(function Message({ message }: { message: DisplayMessage }) {
  if (message.role === "user") {
    return (
      <li className="max-w-[80%] self-end rounded-2xl rounded-br-md bg-v-surface1 px-4 py-2.5 text-[0.95rem] whitespace-pre-wrap">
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
    <li data-testid="answer" className={message.pending ? undefined : "answer-done"}>
      {message.pending && message.content === "" ? <TypingIndicator /> : <AnswerBody content={message.content} pending={message.pending ?? false} />}
    </li>
  );
});
