import { useEffect, type RefObject } from "react";

/**
 * Keeps the person's own copy (Ctrl+C, Ctrl+X, the context menu) of a secret out of the desktop's
 * clipboard history: while `shown` is on the page, a copy or cut whose selection reaches into it
 * is cancelled and its selected text handed to `copySecret`, which copies as a secret. Other
 * copies on the page are left alone. Listened for on the document, because a selection that
 * starts before the secret (Ctrl+A) is copied from where it starts.
 */
export function useSecretCopy(shown: RefObject<HTMLElement | null>, copySecret: (text: string) => Promise<void>) {
  useEffect(() => {
    function onCopy(event: ClipboardEvent) {
      const element = shown.current;
      const selection = document.getSelection();
      if (!element || !selection || selection.isCollapsed) return;
      const ranges = Array.from({ length: selection.rangeCount }, (_, i) => selection.getRangeAt(i));
      if (!ranges.some((range) => range.intersectsNode(element))) return;
      event.preventDefault();
      const text = selection.toString();
      // WebKit empties the clipboard once a cancelled copy's listeners return; the secret is
      // written after that, not before.
      setTimeout(() => void copySecret(text));
    }
    document.addEventListener("copy", onCopy);
    document.addEventListener("cut", onCopy);
    return () => {
      document.removeEventListener("copy", onCopy);
      document.removeEventListener("cut", onCopy);
    };
  }, [shown, copySecret]);
}
