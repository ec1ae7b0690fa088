import { useEffect } from "react";
import { mainShortcut, type MainShortcut } from "../../components/keyboardShortcuts";

/** Hears the main window's keyboard shortcuts while `active`: a key press that makes one
 *  (`mainShortcut`) does nothing else, and `onShortcut` is handed the shortcut. */
export function useMainShortcuts(active: boolean, onShortcut: (shortcut: MainShortcut) => void) {
  useEffect(() => {
    if (!active) return;
    const onKeyDown = (event: KeyboardEvent) => {
      const shortcut = mainShortcut(event);
      if (!shortcut) return;
      event.preventDefault();
      onShortcut(shortcut);
    };
    window.addEventListener("keydown", onKeyDown);
    return () => window.removeEventListener("keydown", onKeyDown);
  }, [active, onShortcut]);
}
