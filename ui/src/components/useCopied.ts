import { useEffect, useRef, useState } from "react";
import { copyText } from "../bindings";

/** How long a copy button reads "Copiado!" after a copy. */
export const COPIED_FOR_MS = 1500;

/**
 * A copy button's state: `copy(text)` puts the text on the clipboard, and `copied` is true for a
 * moment once the shell has written it. A copy that fails leaves the button as it was.
 */
export function useCopied(): [copied: boolean, copy: (text: string) => void] {
  const [copied, setCopied] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  useEffect(() => () => clearTimeout(timer.current), []);

  function copy(text: string) {
    if (text === "") return;
    copyText(text).then(
      () => {
        setCopied(true);
        clearTimeout(timer.current);
        timer.current = setTimeout(() => setCopied(false), COPIED_FOR_MS);
      },
      () => {},
    );
  }
  return [copied, copy];
}
