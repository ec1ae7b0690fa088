import { createChannel, invoke } from "./bridge";
import type { StreamEvent } from "./records";
import { stopOnAbort } from "./transfer";

/** How a streamed answer ended: the service finished it, or the person stopped it first. */
export type StreamEnd = "finished" | "stopped";

/**
 * Sends one chat message and streams its answer. Tokens and reasoning pieces reach their
 * callbacks in the order the shell sent them; a reasoning piece with no reasoning callback, and an
 * event of any other type, is dropped. Resolves when the shell has finished the answer, every piece
 * delivered; rejects with the command's error (a 409 may carry a consent request, see
 * `getConsentRequest`). Callers pass null, not an empty list, when no files are attached.
 *
 * Aborting `signal` ends the answer where it is: the pieces already received stay delivered and
 * the call resolves with "stopped" (an abort before the call sends nothing at all). An answer that
 * ended by itself at that moment resolves with "finished" instead.
 */
export async function streamChat(
  conversationId: number,
  content: string,
  attachmentIds: number[] | null,
  consentAutoRoute: boolean,
  onToken: (text: string) => void,
  onReasoning?: (text: string) => void,
  signal?: AbortSignal,
): Promise<StreamEnd> {
  if (signal?.aborted) return "stopped";
  const onEvent = createChannel<StreamEvent>((event) => {
    if (event.type === "token") onToken(event.text);
    else if (event.type === "reasoning") onReasoning?.(event.text);
  });
  const stopped = stopOnAbort(signal, onEvent);
  try {
    await invoke<null>("chat_stream", { conversationId, content, attachmentIds, consentAutoRoute, onEvent });
  } catch (failure) {
    await stopped();
    throw failure;
  }
  return (await stopped()) ? "stopped" : "finished";
}
