import { useEffect, useRef, useState, type FormEvent, type KeyboardEvent } from "react";
import {
  bindings,
  errorMessage,
  errorStatus,
  onQuickAskFocus,
  onWindowFocus,
  openConversationInMain,
  readLastModel,
  setWindowSize,
  streamChat,
} from "../../bindings";
import letterMark from "../../assets/velunor-v.png";
import { MarkdownView, preloadMarkdown } from "../../components/markdown/MarkdownView";

export const QUICKASK_WIDTH = 680;
export const QUICKASK_COLLAPSED_HEIGHT = 92;
export const QUICKASK_EXPANDED_HEIGHT = 460;

const NO_SESSION = "Faça login pela janela principal primeiro.";
const NO_MODEL = "Nenhum modelo disponível na sua conta.";
const SESSION_EXPIRED = "Sessão expirada — entre de novo pela janela principal.";

function resize(height: number) {
  void setWindowSize(QUICKASK_WIDTH, height).catch(() => {});
}

/**
 * The quick-ask window: a one-line prompt whose answer streams into a panel below it. Follow-up
 * questions go to the same conversation until "Nova pergunta" or the hand-over to the main window.
 * Hiding the window keeps everything; only a reload of the page starts afresh.
 */
export function QuickAskView() {
  const [question, setQuestion] = useState("");
  const [answer, setAnswer] = useState("");
  const [generating, setGenerating] = useState(false);
  const [error, setError] = useState("");
  const [conversation, setConversation] = useState<number | null>(null);
  const [expanded, setExpanded] = useState(false);
  const [interrupted, setInterrupted] = useState(false);
  const inputRef = useRef<HTMLInputElement>(null);
  // The stop of the question under way.
  const stopRef = useRef<AbortController | null>(null);
  // Read by the focus-loss listener, which is registered once and must see the current value.
  const busyRef = useRef(false);

  useEffect(() => {
    let stopped = false;
    const unlisteners = [
      onQuickAskFocus(() => {
        inputRef.current?.focus();
        inputRef.current?.select();
      }),
      onWindowFocus((focused) => {
        if (!focused && !busyRef.current) void bindings.hideQuickAsk().catch(() => {});
      }),
    ].map((pending) =>
      pending.then(
        (stop) => {
          if (stopped) stop();
          return stop;
        },
        () => undefined,
      ),
    );
    return () => {
      stopped = true;
      for (const pending of unlisteners) void pending.then((stop) => stop?.());
    };
  }, []);

  async function submit(e: FormEvent) {
    e.preventDefault();
    const text = question.trim();
    if (!text || generating || busyRef.current) return;
    busyRef.current = true;
    const stop = new AbortController();
    stopRef.current = stop;
    void preloadMarkdown();
    setError("");
    setAnswer("");
    setInterrupted(false);
    setGenerating(true);
    setExpanded(true);
    resize(QUICKASK_EXPANDED_HEIGHT);
    try {
      const status = await bindings.sessionStatus();
      if (!status.has_session) {
        setError(NO_SESSION);
        return;
      }
      let id = conversation;
      if (id === null) {
        const model = readLastModel() || (await bindings.models())[0] || "";
        if (!model) {
          setError(NO_MODEL);
          return;
        }
        id = (await bindings.createConversation(model)).id;
        setConversation(id);
      }
      setQuestion("");
      const end = await streamChat(id, text, null, false, (token) => setAnswer((so) => so + token), undefined, stop.signal);
      if (end === "stopped") setInterrupted(true);
    } catch (failure) {
      // After "Parar" the note is the one report of how the answer ended.
      if (stop.signal.aborted) setInterrupted(true);
      else setError(errorStatus(failure) === 401 ? SESSION_EXPIRED : errorMessage(failure));
    } finally {
      stopRef.current = null;
      busyRef.current = false;
      setGenerating(false);
    }
  }

  function reset() {
    setQuestion("");
    setAnswer("");
    setError("");
    setInterrupted(false);
    setConversation(null);
    setExpanded(false);
    resize(QUICKASK_COLLAPSED_HEIGHT);
  }

  async function continueInApp() {
    if (conversation === null) return;
    try {
      await openConversationInMain(conversation);
      await bindings.showMain();
      await bindings.hideQuickAsk();
    } catch {
      return; // a failing step ends the hand-over; the window keeps its conversation
    }
    reset();
  }

  function onKeyDown(e: KeyboardEvent) {
    if (e.key === "Escape") void bindings.hideQuickAsk().catch(() => {});
  }

  return (
    <div
      onKeyDown={onKeyDown}
      className="flex h-full flex-col overflow-hidden rounded-2xl border border-v-border bg-v-bg/[0.98] shadow-2xl"
    >
      <form onSubmit={(e) => void submit(e)} className="flex h-[90px] shrink-0 items-center gap-3 px-5">
        <img src={letterMark} alt="Velunor" draggable={false} className="h-7 w-auto" />
        <input
          ref={inputRef}
          autoFocus
          aria-label="Pergunta"
          value={question}
          onChange={(e) => setQuestion(e.target.value)}
          placeholder="Pergunte ao Velunor..."
          className="min-w-0 flex-1 bg-transparent text-base outline-none placeholder:text-v-muted"
        />
        {generating ? (
          <span className="text-sm text-v-muted">gerando...</span>
        ) : (
          <span className="rounded border border-v-border px-1.5 py-0.5 text-[0.65rem] text-v-muted">Esc</span>
        )}
      </form>
      {expanded && (
        <>
          <div className="min-h-0 flex-1 overflow-y-auto border-t border-v-border px-5 py-3">
            {error ? (
              <div role="alert" className="error-box">
                {error}
              </div>
            ) : answer || interrupted ? (
              <>
                {answer && <MarkdownView>{answer}</MarkdownView>}
                {interrupted && <p className="mt-1 text-xs text-v-muted italic">(resposta interrompida)</p>}
              </>
            ) : (
              <p className="text-sm text-v-muted">Pensando...</p>
            )}
          </div>
          <div className="flex shrink-0 justify-end gap-2 border-t border-v-border px-4 py-2.5">
            {generating && (
              <button
                type="button"
                onClick={() => stopRef.current?.abort()}
                className="mr-auto rounded-lg border border-v-border px-3 py-1.5 text-sm transition hover:border-v-danger hover:text-v-danger"
              >
                Parar
              </button>
            )}
            <button
              type="button"
              onClick={reset}
              className="rounded-lg px-3 py-1.5 text-sm text-v-muted transition hover:bg-v-surface1"
            >
              Nova pergunta
            </button>
            <button
              type="button"
              disabled={conversation === null}
              onClick={() => void continueInApp()}
              className="rounded-lg bg-v-cyan px-3 py-1.5 text-sm font-medium text-white transition disabled:opacity-40"
            >
              Continuar no app
            </button>
          </div>
        </>
      )}
    </div>
  );
}
