import { useEffect, useRef, type FormEvent, type KeyboardEvent } from "react";
import { onQuickAskFocus, onWindowFocus } from "../../bindings";
import letterMark from "../../assets/velunor-v.png";
import { ErrorBox } from "../../components/ErrorBox";
import { MarkdownView, preloadMarkdown } from "../../components/markdown/MarkdownView";
import { useStore } from "../../components/store";
import { useShellEvent } from "../../components/useShellEvent";
import { QuickAskStore } from "./quickAskStore";

/**
 * The quick-ask window: a one-line prompt whose answer streams into a panel below it. The session
 * and its rules live in `QuickAskStore`; this view draws it and wires the shell's events to it.
 */
export function QuickAskView() {
  const [state, store] = useStore(() => new QuickAskStore());
  const inputRef = useRef<HTMLInputElement>(null);

  // The question as it stood when the window went away. Keys pressed right after the shortcut can
  // reach the field before the shell's focus request does: what they typed is the new question,
  // not an addition to the old one.
  const leftWith = useRef<string | null>(null);
  useEffect(() => {
    const left = () => {
      if (document.visibilityState === "hidden") leftWith.current = inputRef.current?.value ?? null;
    };
    document.addEventListener("visibilitychange", left);
    return () => document.removeEventListener("visibilitychange", left);
  }, []);

  useShellEvent<void>(onQuickAskFocus, () => {
    const field = inputRef.current;
    if (!field) return;
    field.focus();
    const typed = leftWith.current === null ? null : typedInto(leftWith.current, field.value);
    leftWith.current = null;
    if (typed === null) field.select();
    else store.setQuestion(typed);
  });
  useShellEvent(onWindowFocus, (focused) => {
    if (!focused) store.blurred();
  });

  function submit(e: FormEvent) {
    e.preventDefault();
    if (state.question.trim() && !state.generating) void preloadMarkdown();
    void store.submit();
  }

  function onKeyDown(e: KeyboardEvent) {
    if (e.key !== "Escape") return;
    // Taken, not left to the web view: it hands a key the page leaves alone back to the window,
    // which is gone by then, and would let the next key pressed in it through unread.
    e.preventDefault();
    store.hide();
  }

  const { question, answer, generating, error, conversation, expanded, interrupted } = state;
  return (
    <div
      onKeyDown={onKeyDown}
      className="flex h-full flex-col overflow-hidden rounded-2xl border border-v-border bg-v-bg/[0.98] shadow-2xl"
    >
      <form onSubmit={submit} className="flex h-[90px] shrink-0 items-center gap-3 px-5">
        <img src={letterMark} alt="Velunor" draggable={false} className="h-7 w-auto" />
        <input
          ref={inputRef}
          autoFocus
          aria-label="Pergunta"
          value={question}
          onChange={(e) => store.setQuestion(e.target.value)}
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
          <div className="min-h-0 flex-1 overflow-y-auto border-t border-v-border px-5 py-3 [contain:strict]">
            {error ? (
              <ErrorBox message={error} />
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
                onClick={store.stop}
                className="btn-secondary mr-auto px-3 py-1.5 text-sm hover:border-v-danger hover:text-v-danger"
              >
                Parar
              </button>
            )}
            <button
              type="button"
              onClick={() => {
                store.reset();
                // The button goes with the panel: the keyboard's place is the prompt again.
                inputRef.current?.focus();
              }}
              className="rounded-lg px-3 py-1.5 text-sm text-v-muted transition hover:bg-v-surface1"
            >
              Nova pergunta
            </button>
            <button
              type="button"
              disabled={conversation === null}
              onClick={() => void store.continueInApp()}
              className="btn-primary px-3 py-1.5 text-sm disabled:opacity-40"
            >
              Continuar no app
            </button>
          </div>
        </>
      )}
    </div>
  );
}

/** What was typed into `before` to make `after` (the text between their common start and end), or
 *  null when nothing was. */
export function typedInto(before: string, after: string): string | null {
  if (before === after) return null;
  let start = 0;
  while (start < before.length && start < after.length && before[start] === after[start]) start++;
  let end = 0;
  while (end < before.length - start && end < after.length - start && before.at(-1 - end) === after.at(-1 - end)) end++;
  return after.slice(start, after.length - end);
}
