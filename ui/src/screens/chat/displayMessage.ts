import type { AttachmentInfo, AttachmentEstimate, ChatMessage } from "../../bindings";

/** A message as the conversation view shows it. */
export interface DisplayMessage {
  role: "user" | "assistant";
  content: string;
  reasoning?: string;
  attachments?: AttachmentInfo[];
  /** True while the answer is still awaited. */
  pending?: boolean;
}

/** A file of the strip: attached to the next message, with its cost range once estimated. */
export type PendingAttachment = AttachmentInfo & { estimate?: AttachmentEstimate };

/** A stored message as shown: every role but "user" is an answer. */
export function toDisplayMessage(message: ChatMessage): DisplayMessage {
  const shown: DisplayMessage = {
    role: message.role === "user" ? "user" : "assistant",
    content: message.content,
  };
  if (message.reasoning != null) shown.reasoning = message.reasoning;
  if (message.attachments) shown.attachments = message.attachments;
  return shown;
}
