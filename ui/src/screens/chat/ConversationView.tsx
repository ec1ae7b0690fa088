import {
  memo,
  useEffect,
  useLayoutEffect,
  useRef,
  useState,
  type KeyboardEvent,
} from "react";
import { ErrorBox } from "../../components/ErrorBox";
import { CloseIcon } from "../../components/icons";
import { preloadMarkdown } from "../../components/markdown/MarkdownView";
import { TypingIndicator } from "../../components/TypingIndicator";
import { useReadyAfterPaint } from "../../components/afterPaint";
import { AnswerBody } from "./AnswerBody";
import { useCopied } from "../../components/useCopied";
import { formatBytes } from "../../format/bytes";
import type { DisplayMessage, PendingAttachment, StreamedAnswers, UploadingFile } from "./displayMessage";
import { useAnswerAnnouncer } from "./answerAnnouncer";
import { formatEstimate } from "./estimate";
import { useShownFrom } from "./shownHistory";
import { useStreamed } from "./useStreamed";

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
  streamed,
  streaming,
  models,
  model,
  modelLocked,
  onModelChange,
  attachments,
  onRemoveAttachment,
  uploading,
  onRemoveUpload,
  dragOver,
  error,
  retryable,
  onRetry,
  onSend,
  onStop,
  focusComposer,
}: {
  messages: DisplayMessage[];
  /** Where a pending answer's row follows its streamed pieces; without it, `messages` alone. */
  streamed?: StreamedAnswers;
  streaming: boolean;
  models: string[];
  model: string;
  modelLocked: boolean;
  onModelChange: (model: string) => void;
  attachments: PendingAttachment[];
  onRemoveAttachment: (id: number) => void;
  uploading: UploadingFile[];
  onRemoveUpload: (key: number) => void;
  dragOver: boolean;
  error: string;
  /** The banner offers to send the failed message again. */
  retryable: boolean;
  onRetry: () => void;
  onSend: (text: string) => void;
  /** Stops the answer that is streaming. */
  onStop: () => void;
  focusComposer?: number;
}) {
  const [draft, setDraft] = useState("");
  const list = useRef<HTMLDivElement>(null);
  const composer = useRef<HTMLTextAreaElement>(null);
  const follow = useRef(true);
  const announcer = useAnswerAnnouncer(messages, list);
  const from = useShownFrom(messages);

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
    if (e.key === "Escape" && streaming) {
      e.preventDefault();
      onStop();
      return;
    }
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

      {/* Strict containment makes the list a boundary of layout and paint: a streamed line lays
          out and repaints the list's own box, not the screen around it from that line down. */}
      <div
        ref={list}
        onScroll={onScroll}
        className="min-h-0 flex-1 overflow-y-auto px-6 py-5 [contain:strict]"
        data-testid="message-list"
      >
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
              {messages.slice(from).map((m, i) => (
                <Message
                  key={from + i}
                  message={m}
                  at={from + i}
                  last={from + i >= messages.length - 2}
                  streamed={streamed}
                />
              ))}
            </ol>
            <p ref={announcer} aria-live="polite" className="sr-only" data-testid="answer-announcer" />
          </div>
        )}
      </div>

      <div className="border-t border-v-border px-6 py-4">
        <div className="mx-auto max-w-3xl">
          <ErrorBox message={error} className="mb-2">
            {retryable && (
              <button
                type="button"
                onClick={onRetry}
                className="shrink-0 rounded-md border border-current px-2 py-0.5 text-xs font-medium transition hover:bg-v-danger/15"
              >
                Tentar de novo
              </button>
            )}
          </ErrorBox>
          {attachments.length + uploading.length > 0 && (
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
                  <RemoveChip onClick={() => onRemoveAttachment(a.id)} />
                </li>
              ))}
              {uploading.map((u) => (
                <li key={`upload-${u.key}`} className={CHIP}>
                  <span className="max-w-44 truncate">📎 {u.fileName}</span>
                  {u.slow && u.total > 0 && <UploadProgress file={u} />}
                  <RemoveChip onClick={() => onRemoveUpload(u.key)} />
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
            {streaming ? (
              <button
                type="button"
                aria-label="Parar"
                title="Parar a resposta (Esc)"
                onClick={onStop}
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

const CHIP = "flex items-center gap-2 rounded-lg border border-v-border bg-v-surface2 px-2.5 py-1.5 text-xs";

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

// A message re-renders only when it changes. While an answer streams, its row alone re-renders
// with each frame's pieces: the list, with its whole history, only when a message is added or ends.
const Message = memo(function Message({
  message: listed,
  at,
  last,
  streamed,
}: {
  message: DisplayMessage;
  at: number;
  /** Among the last two messages: an answer here is in view as soon as the list opens. */
  last: boolean;
  streamed?: StreamedAnswers;
}) {
  const message = useStreamed(listed, at, streamed);
  // An answer that has just finished keeps its look for the frame that shows its end: skipping
  // it while off screen changes how the engine lays it out, which would lengthen that frame.
  const done = useReadyAfterPaint(message.role === "assistant" && !message.pending);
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
  const waiting = message.pending && message.content === "";
  return (
    <li data-testid="answer" className={done ? "answer-done" : undefined}>
      <div data-answer-text>
        {waiting ? (
          <TypingIndicator />
        ) : (
          message.content !== "" && <AnswerBody content={message.content} pending={message.pending ?? false} last={last} />
        )}
        {message.interrupted && <p className="mt-1 text-xs text-v-muted italic">(resposta interrompida)</p>}
      </div>
      {!message.pending && message.content !== "" && <CopyAnswer text={message.content} />}
    </li>
  );
});

// Copies the answer's Markdown text as the model wrote it.
function CopyAnswer({ text }: { text: string }) {
  const [copied, copy] = useCopied();
  return (
    <button
      type="button"
      onClick={() => copy(text)}
      className="mt-1.5 rounded-md px-1.5 py-0.5 text-xs text-v-muted transition hover:bg-v-surface1 hover:text-v-ink"
    >
      {copied ? "Copiado!" : "Copiar resposta"}
    </button>
  );
}
