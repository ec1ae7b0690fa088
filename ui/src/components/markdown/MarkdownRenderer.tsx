import { Fragment, memo, useEffect, useLayoutEffect, useReducer, useRef, useState } from "react";
import { flushSync } from "react-dom";
import { createRoot } from "react-dom/client";
import { AnswerRendering, type Piece } from "./answerRendering";

export { renderAhead } from "./answerRendering";
import { markdownElements } from "./markdownElements";
import { GrowingLimitCheck } from "./markdownLimits";
import { WARM_UP_SAMPLE } from "./warmUpSample";
import { ANSWER_RENDERED } from "./answerEvents";
import { PlainAnswer } from "./PlainAnswer";
import { renderQueue } from "./renderQueue";
import type { MarkdownProps } from "./MarkdownView";

/** A rendered piece, or its text as it is; changes only when the piece does. */
const PieceView = memo(function PieceView({ piece }: { piece: Piece }) {
  return piece.content === null ? <div className="whitespace-pre-wrap">{piece.text}</div> : piece.content;
});

/**
 * A model's answer rendered as Markdown (GitHub-flavoured, code highlighted, HTML shown as text,
 * only absolute web and mail links kept as links). The parsing and the highlighting run on a
 * worker under a time budget (renderQueue.ts), so no answer can hold the page; a piece past the
 * budget shows as the text it is. An answer that grows while it streams re-renders only its last
 * block: finished blocks are rendered once and kept, and the result is the same as rendering the
 * whole text each time. While the answer is `growing`, a code block that is still open is shown
 * without colours and highlighted once it closes or the answer ends. An answer past the
 * renderer's limits (markdownLimits.ts) is never parsed: it shows as plain text.
 */
export function MarkdownRenderer({ children, growing = false, inView = false }: MarkdownProps) {
  // An answer streaming in is checked piece by piece, not whole at every piece.
  const [limits] = useState(() => new GrowingLimitCheck());
  const pastLimit = limits.check(children);
  if (pastLimit !== null) return <PlainAnswer>{children}</PlainAnswer>;
  return <RenderedAnswer text={children} growing={growing} inView={inView} />;
}

function RenderedAnswer({ text, growing, inView }: { text: string; growing: boolean; inView: boolean }) {
  const [, changed] = useReducer((n: number) => n + 1, 0);
  const [rendering] = useState(() => new AnswerRendering(changed));
  rendering.inView = inView;
  rendering.update(text, growing);
  useLayoutEffect(() => rendering.run(), [rendering, text, growing]);
  useLayoutEffect(() => () => rendering.dispose(), [rendering]);

  const view = rendering.view;
  const done = !growing && rendering.shows(text, growing);
  const box = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (done) box.current?.dispatchEvent(new Event(ANSWER_RENDERED, { bubbles: true }));
  }, [done]);

  const pending = done ? undefined : "";
  // Until the first trees come back, the text as it is; held out of sight for a moment, so that
  // an answer that renders at once does not flash as text first.
  if (view === null) {
    return (
      <div ref={box} data-answer-pending={pending} className="prose-v answer-unrendered text-[0.95rem] whitespace-pre-wrap">
        {text}
      </div>
    );
  }
  const tail = rendering.gaveUp ? { text: rendering.tailText, content: null } : view.tail;
  return (
    <div ref={box} data-answer-pending={pending} className="prose-v text-[0.95rem]">
      {view.blocks.map((piece, i) => (
        // The renderer puts a line break between top-level blocks; the pieces need it too.
        <Fragment key={i}>
          {i > 0 && "\n"}
          <PieceView piece={piece} />
        </Fragment>
      ))}
      {view.blocks.length > 0 && tail.text !== "" && "\n"}
      <PieceView piece={tail} />
    </div>
  );
}

/**
 * Has the worker render a sample answer, after any answer waiting, then turns it into elements and
 * lays them out of sight, once, taking them away in the same task. The engine runs code it has not
 * yet compiled several times slower: done while the page waits for nothing, this lets the first
 * conversation opened, or the first answer streamed, render at the speed of the ones after it.
 * (The worker compiles its own side as soon as it starts: markdown.worker.ts.)
 */
export async function warmUp() {
  const rendered = await renderQueue().render({ text: WARM_UP_SAMPLE, growing: false, split: false }, "idle");
  if (!rendered) return;
  const host = document.createElement("div");
  host.setAttribute("aria-hidden", "true");
  host.style.cssText = "position:fixed;left:-10000px;top:0;width:600px;height:600px;visibility:hidden;contain:strict";
  document.body.appendChild(host);
  const root = createRoot(host);
  try {
    flushSync(() => root.render(<div className="prose-v text-[0.95rem]">{markdownElements(rendered.rest)}</div>));
    void host.offsetHeight;
  } finally {
    host.remove();
    root.unmount();
  }
}
