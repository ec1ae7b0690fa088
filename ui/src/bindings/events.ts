import { emitTo, listen, type Unlisten } from "./bridge";
import type { ProxyQuestion } from "./records";
import { SHELL_EVENTS } from "./shellCommands.generated";

// Events between the shell and the pages. Each `on…` resolves with the function that stops
// listening.

const {
  openConversation: OPEN_CONVERSATION,
  quickAskFocus: QUICKASK_FOCUS,
  windowFocus: WINDOW_FOCUS,
  dragDrop: DRAG_DROP,
  proxyAuth: PROXY_AUTH,
} = SHELL_EVENTS;

/** A conversation handed over by the quick-ask window. Payloads without a numeric id are dropped. */
export function onOpenConversation(handler: (id: number) => void): Promise<Unlisten> {
  return listen<{ id?: unknown } | null>(OPEN_CONVERSATION, (payload) => {
    if (payload && typeof payload.id === "number") handler(payload.id);
  });
}

/** Hands a conversation over to the main window. */
export function openConversationInMain(id: number): Promise<void> {
  return emitTo("main", OPEN_CONVERSATION, { id });
}

/** The quick-ask window has just been shown and focused. */
export function onQuickAskFocus(handler: () => void): Promise<Unlisten> {
  return listen<unknown>(QUICKASK_FOCUS, () => handler());
}

/** The current window gained or lost the focus. */
export function onWindowFocus(handler: (focused: boolean) => void): Promise<Unlisten> {
  return listen<{ focused: boolean }>(WINDOW_FOCUS, (payload) => handler(Boolean(payload?.focused)));
}

export interface FileDrop {
  type: "enter" | "over" | "drop" | "leave";
  /** Full paths of the dragged files (for enter and drop). */
  paths: string[];
}

/** Files dragged over, or dropped on, the current window. */
export function onFileDrop(handler: (drop: FileDrop) => void): Promise<Unlisten> {
  return listen<FileDrop>(DRAG_DROP, (payload) => handler({ type: payload.type, paths: payload.paths ?? [] }));
}

/** A proxy asks, in this window, for a user name and password. */
export function onProxyQuestion(handler: (question: ProxyQuestion) => void): Promise<Unlisten> {
  return listen<ProxyQuestion>(PROXY_AUTH, (payload) => {
    if (payload && typeof payload.question === "number") handler(payload);
  });
}
