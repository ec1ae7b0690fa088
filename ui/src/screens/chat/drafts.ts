import { createContext, useContext } from "react";
import { bindings } from "../../bindings";

/** How long after the last keystroke a draft is written: a process that ends loses at most this. */
export const DRAFT_SAVE_DELAY_MS = 800;

/** The draft's key: the conversation's number, or "new" for the conversation not created yet. */
export function draftKey(conversation: number | null): string {
  return conversation === null ? "new" : String(conversation);
}

/**
 * The message field's unsent texts of one account, kept by the shell on this computer. Reads are
 * from memory; a change is written once the typing pauses, a removal (a sent message, a deleted
 * conversation) at once. `loaded` settles once the stored drafts are in (or could not be read).
 */
export class Drafts {
  private readonly texts = new Map<string, string>();
  private readonly timers = new Map<string, ReturnType<typeof setTimeout>>();
  readonly loaded: Promise<void>;

  constructor(readonly account: string) {
    this.loaded = bindings.getDrafts(account).then(
      (stored) => {
        for (const [key, text] of Object.entries(stored ?? {})) {
          // typed since the start wins over what was stored
          if (typeof text === "string" && !this.texts.has(key)) this.texts.set(key, text);
        }
      },
      () => {},
    );
  }

  text(key: string): string {
    return this.texts.get(key) ?? "";
  }

  keep(key: string, text: string): void {
    this.texts.set(key, text);
    clearTimeout(this.timers.get(key));
    this.timers.set(
      key,
      setTimeout(() => this.write(key), DRAFT_SAVE_DELAY_MS),
    );
  }

  drop(key: string): void {
    this.texts.set(key, "");
    this.write(key);
  }

  private write(key: string): void {
    clearTimeout(this.timers.get(key));
    this.timers.delete(key);
    bindings.setDraft(this.account, key, this.texts.get(key) ?? "").catch(() => {});
  }
}

/** The signed-in account's drafts; none outside a signed-in window (the field keeps its text only). */
export const DraftsContext = createContext<Drafts | null>(null);

export function useDrafts(): Drafts | null {
  return useContext(DraftsContext);
}
