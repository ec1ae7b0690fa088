import { useRef } from "react";
import { ErrorBox } from "../../components/ErrorBox";
import { AttachmentStrip } from "./AttachmentStrip";
import { Composer } from "./Composer";
import { ConversationHeader } from "./ConversationHeader";
import { MessageList } from "./MessageList";
import { useConversationState, useConversationStore } from "./useConversation";

/**
 * The open conversation of `ConversationContext`: once it has messages, a header with its `title`
 * (as the conversation list shows it) and its menu; its messages, and under them the error banner,
 * the strip of files for the next message and the composer with the model picker (`models`, the
 * account's). While files are dragged over the window, an overlay invites the drop. Each new
 * `focusComposer` number puts the focus in the text box. Printed, it is the header and the
 * messages alone, flowing over the pages.
 */
export function ConversationView({
  models,
  title,
  focusComposer,
}: {
  models: string[];
  title?: string | null;
  focusComposer?: number;
}) {
  // Whether the list follows its end: the reader's scrolling decides, and each send brings it back.
  const following = useRef(true);
  const dragOver = useConversationState((s) => s.dragOver);
  const empty = useConversationState((s) => s.messages.length === 0);
  return (
    <main className="relative flex min-w-0 flex-1 flex-col bg-v-bg print:block" aria-label="Conversa">
      {dragOver && (
        <div className="pointer-events-none absolute inset-2 z-20 flex items-center justify-center rounded-2xl border-2 border-dashed border-v-cyan bg-v-cyan/10">
          <span className="text-sm font-medium">Solte o arquivo pra anexar à conversa</span>
        </div>
      )}
      {!empty && <ConversationHeader title={title} />}
      <MessageList following={following} />
      <div className="border-t border-v-border px-6 py-4 print:hidden">
        <div className="mx-auto max-w-3xl">
          <SendFailure />
          <AttachmentStrip />
          <Composer models={models} focus={focusComposer} onSend={() => (following.current = true)} />
        </div>
      </div>
    </main>
  );
}

// The banner of the last failure, offering to send again a message whose send may succeed then.
function SendFailure() {
  const store = useConversationStore();
  const error = useConversationState((s) => s.error);
  const retryable = useConversationState((s) => s.retryable);
  return (
    <ErrorBox message={error} className="mb-2">
      {retryable && (
        <button
          type="button"
          onClick={() => void store.retry()}
          className="shrink-0 rounded-md border border-current px-2 py-0.5 text-xs font-medium transition hover:bg-v-danger/15"
        >
          Tentar de novo
        </button>
      )}
    </ErrorBox>
  );
}
