import { useEffect, useRef, useState } from "react";
import { BENCH_SWITCHES } from "../../components/benchSwitches";
import { MarkdownView } from "../../components/markdown/MarkdownView";
import { usePrinting } from "./printing";

// How far outside the list's visible part an answer starts rendering, so that scrolling finds it
// rendered already.
const RENDER_AHEAD = "1500px 0px";
// How far outside it a rendered answer goes back to its text. Every element React renders is
// also an object the engine's collector walks while an answer streams, so answers kept rendered
// after the reader has scrolled past them make every later stream dearer. Off screen the row
// keeps its size (it is skipped, `answer-done`), so nothing on screen moves.
const RELEASE_BEYOND = "6000px 0px";
const { answersEager, lastAnswerWhenNear } = BENCH_SWITCHES;

/**
 * The text of an answer. An answer that streams in is rendered as Markdown from its first token;
 * one that comes with an opened conversation is shown as plain text until it is near the visible
 * part of the list, and as Markdown from then on, until it is far from it again: a long
 * conversation renders what can be seen, not its whole history, however much of it is read.
 * While the conversation is printed, every answer is rendered.
 */
export function AnswerBody({ content, pending, last = false }: { content: string; pending: boolean; last?: boolean }) {
  const box = useRef<HTMLDivElement>(null);
  // The list opens at its end: the last answer is in view from the first frame.
  const [near, setNear] = useState(
    () => pending || (last && !lastAnswerWhenNear) || answersEager || typeof IntersectionObserver === "undefined",
  );
  const watched = !pending && !answersEager && typeof IntersectionObserver !== "undefined";

  useEffect(() => {
    const el = box.current;
    if (!watched || !el) return;
    const observer = new IntersectionObserver(
      (entries) => {
        const seen = entries.some((e) => e.isIntersecting);
        if (seen !== near) setNear(seen);
      },
      { root: el.closest("[data-testid=message-list]"), rootMargin: near ? RELEASE_BEYOND : RENDER_AHEAD },
    );
    // The answer's row is what the engine lays out (its content may be skipped while off screen).
    observer.observe(el.closest("li") ?? el);
    return () => observer.disconnect();
  }, [near, watched]);

  const printing = usePrinting();
  if (near || printing) {
    return (
      <div ref={box} className="contents">
        <MarkdownView growing={pending} inView={last}>
          {content}
        </MarkdownView>
      </div>
    );
  }
  return (
    <div ref={box} className="prose-v text-[0.95rem] whitespace-pre-wrap">
      {content}
    </div>
  );
}
