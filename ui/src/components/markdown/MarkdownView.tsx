import { lazy, Suspense, type ReactNode } from "react";
import { AnswerBoundary } from "./AnswerBoundary";
import { PlainAnswer } from "./PlainAnswer";

// The renderer, the Markdown parser and the highlighter with its languages are most of the page's
// code and nothing on the first screen uses them: they load when a view that shows answers asks.
let loading: Promise<{ default: (props: { children: string; growing?: boolean }) => ReactNode }> | null = null;

/** Starts loading the renderer, so that the first answer does not wait for it (or pause the
 *  window while it compiles): views that will show answers call this when they appear or when a
 *  question leaves. */
export function preloadMarkdown() {
  // Should the chunk ever fail to load, answers stay readable as plain text.
  loading ??= import("./MarkdownRenderer").then(
    (m) => ({ default: m.MarkdownRenderer }),
    () => ({ default: PlainAnswer }),
  );
  return loading;
}

const MarkdownRenderer = lazy(preloadMarkdown);

/**
 * A model's answer rendered as Markdown. Until the renderer has loaded, the text shows as it is,
 * so nothing waits on the load; an answer the renderer fails on shows as it is too. `growing`
 * is true while the answer streams in.
 */
export function MarkdownView({ children, growing = false }: { children: string; growing?: boolean }) {
  return (
    <AnswerBoundary text={children}>
      <Suspense fallback={<PlainAnswer>{children}</PlainAnswer>}>
        <MarkdownRenderer growing={growing}>{children}</MarkdownRenderer>
      </Suspense>
    </AnswerBoundary>
  );
}
