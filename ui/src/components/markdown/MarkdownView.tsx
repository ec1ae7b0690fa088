import { lazy, Suspense } from "react";

// The renderer, the Markdown parser and the highlighter with its languages are most of the page's
// code and nothing on the first screen uses them: they load when an answer is first shown.
const MarkdownRenderer = lazy(() => import("./MarkdownRenderer").then((m) => ({ default: m.MarkdownRenderer })));

/**
 * A model's answer rendered as Markdown. Until the renderer has loaded (the first answer of a
 * run), the text shows as it is, so nothing waits on the load.
 */
export function MarkdownView({ children }: { children: string }) {
  return (
    <Suspense fallback={<div className="prose-v text-[0.95rem] whitespace-pre-wrap">{children}</div>}>
      <MarkdownRenderer>{children}</MarkdownRenderer>
    </Suspense>
  );
}
