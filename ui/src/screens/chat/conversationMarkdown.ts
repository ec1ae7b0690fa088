import { formatDayMinute } from "../../format/dateTime";
import type { DisplayMessage } from "./displayMessage";

/** The conversation list's name for a conversation without a title. */
export const UNTITLED = "Sem título";

/** What the exported file says of a conversation. */
export interface ExportedConversation {
  /** As the conversation list shows it; empty or missing reads "Sem título". */
  title?: string | null;
  /** The conversation's model, naming answers whose own model is not known. */
  model: string;
  messages: DisplayMessage[];
}

/**
 * The conversation as a Markdown document: the title as the level-1 heading, then each message
 * under a level-2 heading naming its author ("Você", or the model that answered) with its date and
 * time, the user's attachments by name, and its text exactly as it was written or sent by the
 * service. An answer still streaming is left out: it is not what the service will keep.
 */
export function conversationMarkdown({ title, model, messages }: ExportedConversation): string {
  const parts = [`# ${oneLine(title || UNTITLED)}`];
  for (const message of messages) {
    if (message.role === "assistant" && (message.pending || message.content === "")) continue;
    const author = message.role === "user" ? "Você" : message.model || model || "Assistente";
    const when = message.createdAt ? formatDayMinute(message.createdAt) : "";
    parts.push(`## ${oneLine(author)}${when ? ` — ${when}` : ""}`);
    const files = message.attachments?.map((a) => a.file_name) ?? [];
    if (files.length > 0) parts.push(`Anexos: ${files.join(", ")}`);
    if (message.content !== "") parts.push(message.content);
  }
  return `${parts.join("\n\n")}\n`;
}

// A heading ends at its line's end: a title with a line break would spill into the text.
function oneLine(text: string): string {
  return text.replace(/[\r\n]+/g, " ");
}
