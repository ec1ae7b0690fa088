import { useSyncExternalStore } from "react";
import { bindings } from "../../bindings";
import { afterPaint } from "../../components/afterPaint";
import { preloadMarkdown } from "../../components/markdown/MarkdownView";

/** How long printing waits for the answers to render; any still unrendered then print as text. */
export const PRINT_RENDER_WAIT_MS = 10_000;
// How often the wait looks again.
const RENDER_CHECK_MS = 50;

let printing = false;
const listeners = new Set<() => void>();

function setPrinting(on: boolean) {
  printing = on;
  for (const listener of [...listeners]) listener();
}

function subscribe(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

/**
 * True while the conversation is laid out for printing: the list shows its whole history (not
 * only its last messages) and every answer rendered as Markdown (not the text the answers far
 * from view go back to).
 */
export function usePrinting(): boolean {
  return useSyncExternalStore(subscribe, () => printing);
}

/**
 * Prints the open conversation, titled `title`: lays it out whole, waits until a painted frame shows every answer
 * rendered (or `PRINT_RENDER_WAIT_MS` has passed), then has the shell show the print dialog, and
 * lays the conversation out for the screen again once the dialog is closed and printing has ended.
 * Rejects with the shell's message when printing fails. A call while one is under way does nothing.
 */
export async function printConversation(title: string): Promise<void> {
  if (printing) return;
  setPrinting(true);
  try {
    // Until the renderer has loaded, answers show as plain text with nothing marking them as waiting.
    await preloadMarkdown();
    await answersRendered(Date.now() + PRINT_RENDER_WAIT_MS);
    await bindings.printConversation(title);
  } finally {
    setPrinting(false);
  }
}

function answersRendered(deadline: number): Promise<void> {
  return new Promise((resolve) => {
    const check = () => {
      if (!document.querySelector("[data-answer-pending]") || Date.now() >= deadline) resolve();
      else setTimeout(() => afterPaint(check), RENDER_CHECK_MS);
    };
    afterPaint(check);
  });
}
