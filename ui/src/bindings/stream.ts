import { createChannel, invoke } from "./bridge";
import type { StreamEvent } from "./records";

/**
 * Sends one chat message and streams its answer. Tokens and reasoning pieces reach their
 * callbacks in the order the shell sent them; a reasoning piece with no reasoning callback, and an
 * event of any other type, is dropped. Resolves when the shell has finished the answer; rejects
 * with the command's error (a 409 may carry a consent request, see `getConsentRequest`).
 * Callers pass null, not an empty list, when no files are attached.
 */
export function streamChat(
  conversationId: number,
  content: string,
  attachmentIds: number[] | null,
  consentAutoRoute: boolean,
  onToken: (text: string) => void,
  onReasoning?: (text: string) => void,
): Promise<null> {
  let onEvent: unknown;
  try {
    onEvent = createChannel<StreamEvent>((event) => {
      if (event.type === "token") onToken(event.text);
      else if (event.type === "reasoning") onReasoning?.(event.text);
    });
  } catch (error) {
    return Promise.reject(error);
  }
  return invoke<null>("chat_stream", { conversationId, content, attachmentIds, consentAutoRoute, onEvent });
}
