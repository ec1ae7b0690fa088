import { memo } from "react";
import { useReadyAfterPaint } from "../../components/afterPaint";
import { TypingIndicator } from "../../components/TypingIndicator";
import { useCopied } from "../../components/useCopied";
import { AnswerBody } from "./AnswerBody";
import type { DisplayMessage, StreamedAnswers } from "./displayMessage";
import { useStreamed } from "./useStreamed";

/**
 * One message of the list: the user's, with its files' names above the text, or an answer (the
 * typing dots until its first text, then Markdown, with a copy button once it has ended).
 *
 * A message renders again only when it changes. While an answer streams, its row alone renders
 * again with each frame's pieces, which it reads from `streamed`: the list, with its whole
 * history, only when a message is added or ends.
 */
export const MessageRow = memo(function MessageRow({
  message: listed,
  at,
  last,
  streamed,
}: {
  message: DisplayMessage;
  /** The message's place in the conversation. */
  at: number;
  /** Among the last two messages: an answer here is in view as soon as the list opens. */
  last: boolean;
  streamed: StreamedAnswers;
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
      className="mt-1.5 rounded-md px-1.5 py-0.5 text-xs text-v-muted transition hover:bg-v-surface1 hover:text-v-ink print:hidden"
    >
      {copied ? "Copiado!" : "Copiar resposta"}
    </button>
  );
}
