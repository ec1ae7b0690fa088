import { useEffect, useLayoutEffect, useRef, type ReactNode } from "react";

const FOCUSABLE = [
  "a[href]",
  "button:not([disabled])",
  "input:not([disabled])",
  "select:not([disabled])",
  "textarea:not([disabled])",
  '[tabindex]:not([tabindex="-1"])',
].join(",");

// The dialogs open now, the topmost last: only the topmost answers Escape and holds the focus.
const open: object[] = [];

function focusables(dialog: HTMLElement): HTMLElement[] {
  return [...dialog.querySelectorAll<HTMLElement>(FOCUSABLE)];
}

/**
 * A modal dialog over the whole window (the modal overlay with its dialog inside), named by the
 * element whose id is `labelledBy` and described by the one of `describedBy`. While it is open
 * the focus stays inside: it starts on the element marked `data-autofocus` (else the first
 * control), Tab and Shift+Tab go round its controls, and Escape calls `onEscape`. When it
 * closes, the focus goes back to where it was before it opened. `onOverlayClick`, when given,
 * answers a click on the dark overlay outside it.
 */
export function ModalDialog({
  labelledBy,
  describedBy,
  onEscape,
  onOverlayClick,
  className = "",
  children,
}: {
  labelledBy: string;
  describedBy?: string;
  onEscape: () => void;
  onOverlayClick?: () => void;
  className?: string;
  children: ReactNode;
}) {
  const dialog = useRef<HTMLDivElement>(null);
  const escape = useRef(onEscape);
  useEffect(() => {
    escape.current = onEscape;
  });

  // Layout effect: the element that had the focus is read before anything inside can take it.
  useLayoutEffect(() => {
    const me = {};
    open.push(me);
    const before = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    const root = dialog.current!;
    const first = root.querySelector<HTMLElement>("[data-autofocus]") ?? focusables(root)[0] ?? root;
    first.focus();

    const topmost = () => open[open.length - 1] === me;
    const onKeyDown = (event: KeyboardEvent) => {
      if (!topmost()) return;
      if (event.key === "Escape") {
        event.preventDefault();
        event.stopPropagation();
        escape.current();
      } else if (event.key === "Tab") {
        const items = focusables(root);
        if (items.length === 0) {
          event.preventDefault();
          return;
        }
        const at = items.indexOf(document.activeElement as HTMLElement);
        const last = items.length - 1;
        if (event.shiftKey && at <= 0) {
          event.preventDefault();
          items[last].focus();
        } else if (!event.shiftKey && (at === last || at === -1)) {
          event.preventDefault();
          items[0].focus();
        }
      }
    };
    // Focus that lands outside (a click on the page behind, a script) comes back in.
    const onFocusIn = (event: FocusEvent) => {
      if (topmost() && event.target instanceof Node && !root.contains(event.target)) {
        (focusables(root)[0] ?? root).focus();
      }
    };
    document.addEventListener("keydown", onKeyDown, true);
    document.addEventListener("focusin", onFocusIn);
    return () => {
      document.removeEventListener("keydown", onKeyDown, true);
      document.removeEventListener("focusin", onFocusIn);
      open.splice(open.indexOf(me), 1);
      if (before?.isConnected) before.focus();
    };
  }, []);

  return (
    <div className="modal-overlay" onClick={onOverlayClick} data-testid="modal-overlay">
      <div
        ref={dialog}
        role="dialog"
        aria-modal="true"
        aria-labelledby={labelledBy}
        aria-describedby={describedBy}
        tabIndex={-1}
        className={`outline-none ${className}`}
        onClick={(e) => e.stopPropagation()}
      >
        {children}
      </div>
    </div>
  );
}
