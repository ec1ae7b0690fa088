import { useEffect, useLayoutEffect, useRef, type RefObject } from "react";
import { preloadMarkdown } from "../../components/markdown/MarkdownView";
import { useAnswerAnnouncer } from "./answerAnnouncer";
import { MessageRow } from "./MessageRow";
import { useShownFrom } from "./shownHistory";
import { useConversationState, useConversationStore } from "./useConversation";

// Within this many pixels of the end, the list keeps following new text.
const FOLLOW_WITHIN_PX = 80;

/**
 * The conversation's messages, or an invitation to ask while there are none. The list follows
 * its end while `following` holds: the reader's scrolling sets it (within 80 px of the end), and
 * the composer sets it again with each message sent.
 *
 * For screen readers the messages are a log that reads nothing by itself: not the history of a
 * conversation opened, not an answer piece by piece. When an answer has finished, its text as
 * drawn is read once, through the log's announcer.
 */
export function MessageList({ following }: { following: RefObject<boolean> }) {
  const store = useConversationStore();
  const messages = useConversationState((s) => s.messages);
  const list = useRef<HTMLDivElement>(null);
  const announcer = useAnswerAnnouncer(messages, list);
  const from = useShownFrom(messages, list);

  useEffect(() => void preloadMarkdown(), []);

  // Where the list last put itself: the scroll event that move raises is not the reader's.
  const placedAt = useRef(-1);
  const toEnd = (el: HTMLDivElement) => {
    el.scrollTop = el.scrollHeight;
    placedAt.current = el.scrollTop;
  };

  useLayoutEffect(() => {
    const el = list.current;
    if (el && following.current) toEnd(el);
  }, [messages, following]);

  // Answers of an opened conversation turn into Markdown after they are shown, which changes the
  // list's height with no new message: the list keeps following the end through that too.
  const empty = messages.length === 0;
  useEffect(() => {
    const el = list.current;
    const content = el?.firstElementChild;
    if (!el || !content || typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(() => {
      if (following.current) toEnd(el);
    });
    observer.observe(content);
    return () => observer.disconnect();
  }, [empty, following]);

  function onScroll() {
    const el = list.current;
    // The content may have grown between the list's own move and this event: only the reader's
    // scrolling decides whether to follow.
    if (!el || el.scrollTop === placedAt.current) return;
    following.current = el.scrollHeight - el.scrollTop - el.clientHeight < FOLLOW_WITHIN_PX;
  }

  // Strict containment makes the list a boundary of layout and paint: a streamed line lays out
  // and repaints the list's own box, not the screen around it from that line down.
  return (
    <div
      ref={list}
      onScroll={onScroll}
      className="min-h-0 flex-1 overflow-y-auto px-6 py-5 [contain:strict] print:overflow-visible print:px-0 print:[contain:none]"
      data-testid="message-list"
    >
      {empty ? (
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
              <MessageRow key={from + i} message={m} at={from + i} last={from + i >= messages.length - 2} streamed={store} />
            ))}
          </ol>
          <p ref={announcer} aria-live="polite" className="sr-only" data-testid="answer-announcer" />
        </div>
      )}
    </div>
  );
}
