import { type RefObject, useEffect, useRef } from "react";
import { afterPaint } from "../../components/afterPaint";
import { ANSWER_RENDERED } from "../../components/markdown/MarkdownView";
import type { DisplayMessage } from "./displayMessage";

/**
 * The announcer of the log: empty while an answer streams, and given the answer's text as drawn
 * once it has finished, so that a screen reader reads it once, whole. An answer that ends after
 * the conversation was left (or another was opened) is not read.
 *
 * The text goes in once the frame showing the answer's end has been painted: laying out a long
 * answer a second time, in the announcer, would otherwise lengthen that frame.
 */
export function useAnswerAnnouncer(messages: DisplayMessage[], list: RefObject<HTMLDivElement | null>) {
  const announcer = useRef<HTMLParagraphElement>(null);
  // The first message of the conversation whose answer is streaming, while one is.
  const streamingIn = useRef<DisplayMessage | null>(null);
  // The announcement waiting for that paint, and the conversation it is of.
  const waiting = useRef<{ of: DisplayMessage | undefined; cancel: () => void } | null>(null);

  useEffect(() => {
    const last = messages.at(-1);
    const answering = last?.role === "assistant" && last.pending;
    if (waiting.current && (answering || waiting.current.of !== messages[0])) {
      waiting.current.cancel();
      waiting.current = null;
    }
    if (answering) {
      if (!streamingIn.current && announcer.current) announcer.current.textContent = "";
      streamingIn.current = messages[0];
      return;
    }
    const sameConversation = streamingIn.current !== null && streamingIn.current === messages[0];
    streamingIn.current = null;
    const box = announcer.current;
    if (!sameConversation || last?.role !== "assistant" || !last.content || !box) return;
    const of = messages[0];
    const answer = [...(list.current?.querySelectorAll("[data-testid=answer]") ?? [])].at(-1);
    const announce = () => {
      // The answer's text and its note, without the controls under it.
      const text = answer?.querySelector("[data-answer-text]")?.textContent || last.content;
      waiting.current = {
        of,
        cancel: afterPaint(() => {
          waiting.current = null;
          box.textContent = text;
        }),
      };
    };
    // The renderer draws an answer's end a round trip to its worker after the text arrives.
    if (answer?.querySelector("[data-answer-pending]")) {
      answer.addEventListener(ANSWER_RENDERED, announce, { once: true });
      waiting.current = { of, cancel: () => answer.removeEventListener(ANSWER_RENDERED, announce) };
    } else {
      announce();
    }
  }, [messages, list]);

  useEffect(() => () => waiting.current?.cancel(), []);

  return announcer;
}
