import { createElement, lazy, Suspense, type ReactNode } from "react";
import { AnswerBoundary } from "./AnswerBoundary";
import { PlainAnswer } from "./PlainAnswer";

export { ANSWER_RENDERED } from "./answerEvents";

// The renderer, the Markdown parser and the highlighter with its languages are most of the page's
// code and nothing on the first screen uses them: they load when a view that shows answers asks.
export interface MarkdownProps {
  children: string;
  /** True while the answer streams in. */
  growing?: boolean;
  /** The reader has it in view (a conversation's last answer): its renders go before those of
   *  answers that are only near. A growing answer always has them go first. */
  inView?: boolean;
}
type Renderer = (props: MarkdownProps) => ReactNode;
let loading: Promise<{ default: Renderer }> | null = null;
// The renderer once loaded. A lazy component suspends on its first render even when its code has
// arrived, and React then holds the revealed content back for up to 300 ms: a loaded renderer is
// rendered directly instead.
let loaded: Renderer | null = null;
let ahead: ((text: string) => Promise<void> | undefined) | null = null;

/** Starts loading the renderer, so that the first answer does not wait for it (or pause the
 *  window while it compiles): views that will show answers call this when they appear or when a
 *  question leaves. */
export function preloadMarkdown() {
  // Should the chunk ever fail to load, answers stay readable as plain text.
  loading ??= import("./MarkdownRenderer").then(
    (m) => {
      // In a task of its own, after whatever asked for the renderer.
      setTimeout(() => void m.warmUp());
      ahead = m.renderAhead;
      return { default: (loaded = m.MarkdownRenderer) };
    },
    () => ({ default: (loaded = PlainAnswer) }),
  );
  return loading;
}

/** Has the renderer start on an answer about to be shown (see answerRendering.ts); nothing
 *  before the renderer has loaded. What it returns settles once the answer can show rendered. */
export function renderAhead(text: string): Promise<void> | undefined {
  return ahead?.(text);
}

const MarkdownRenderer = lazy(preloadMarkdown);

function Renderer(props: MarkdownProps) {
  return loaded ? createElement(loaded, props) : <MarkdownRenderer {...props} />;
}

/**
 * A model's answer rendered as Markdown. Until the renderer has loaded, the text shows as it is,
 * so nothing waits on the load; an answer the renderer fails on shows as it is too.
 */
export function MarkdownView({ children, growing = false, inView = false }: MarkdownProps) {
  return (
    <AnswerBoundary text={children}>
      <Suspense fallback={<PlainAnswer>{children}</PlainAnswer>}>
        <Renderer growing={growing} inView={inView}>
          {children}
        </Renderer>
      </Suspense>
    </AnswerBoundary>
  );
}
