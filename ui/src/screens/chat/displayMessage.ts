import type { AttachmentInfo, AttachmentEstimate, ChatMessage } from "../../bindings";

/** A message as the conversation view shows it. */
export interface DisplayMessage {
  role: "user" | "assistant";
  content: string;
  reasoning?: string;
  attachments?: AttachmentInfo[];
  /** True while the answer is still awaited. */
  pending?: boolean;
  /** The person stopped the answer before its end. */
  interrupted?: boolean;
  /** ISO 8601 date-time: the service's for a stored message, the page's own for one sent here. */
  createdAt?: string;
  /** The model that wrote an answer, when known. */
  model?: string;
}

/**
 * Where the streaming answer's row reads its text between the list's renders: told of each
 * frame's streamed pieces, which the list itself is not.
 */
export interface StreamedAnswers {
  subscribe: (listener: () => void) => () => void;
  getState: () => { messages: DisplayMessage[] };
}

/** A file of the strip: attached to the next message, with its cost range once estimated. */
export type PendingAttachment = AttachmentInfo & { estimate?: AttachmentEstimate };

/** A dropped file of the strip still on its way to the service (or waiting for its turn). */
export interface UploadingFile {
  /** The drop's own number for it: no attachment id exists yet. */
  key: number;
  fileName: string;
  /** Bytes handed to the network so far, of `total`; both 0 until the shell tells. */
  sent: number;
  total: number;
  /** The upload has lasted long enough for its progress to be worth showing. */
  slow: boolean;
}

/** A stored message as shown: every role but "user" is an answer. */
export function toDisplayMessage(message: ChatMessage): DisplayMessage {
  const shown: DisplayMessage = {
    role: message.role === "user" ? "user" : "assistant",
    content: message.content,
  };
  if (message.reasoning != null) shown.reasoning = message.reasoning;
  if (message.attachments) shown.attachments = message.attachments;
  if (message.created_at) shown.createdAt = message.created_at;
  if (message.model) shown.model = message.model;
  return shown;
}
