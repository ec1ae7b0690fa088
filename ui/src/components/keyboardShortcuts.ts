import { NAV_ITEMS, type ViewKey } from "./NavRail";

/** What a shortcut of the main window does. */
export type MainShortcut =
  | { action: "new-conversation" }
  | { action: "search-conversations" }
  | { action: "settings" }
  | { action: "view"; view: ViewKey };

/**
 * The main window's shortcut a key press makes, if any: Ctrl with N, K, the comma or the digit
 * of a rail entry (1 to 5, top to bottom), and no other modifier.
 */
export function mainShortcut(event: Pick<KeyboardEvent, "key" | "ctrlKey" | "altKey" | "shiftKey" | "metaKey">): MainShortcut | null {
  if (!event.ctrlKey || event.altKey || event.shiftKey || event.metaKey) return null;
  const key = event.key.toLowerCase();
  if (key === "n") return { action: "new-conversation" };
  if (key === "k") return { action: "search-conversations" };
  if (key === ",") return { action: "settings" };
  const entry = /^[1-9]$/.test(key) ? NAV_ITEMS[Number(key) - 1] : undefined;
  return entry ? { action: "view", view: entry.key } : null;
}

const VIEW_NAMES = NAV_ITEMS.map((item) => item.label);

/** The list the settings dialog shows under "Atalhos de teclado": keys, then what they do. The
 *  zoom keys are the shell's, in both windows. */
export const SHORTCUT_LIST: readonly (readonly [keys: string, does: string])[] = [
  ["Ctrl+N", "Nova conversa"],
  ["Ctrl+K", "Buscar conversas"],
  ["Ctrl+,", "Configurações"],
  [`Ctrl+1 a Ctrl+${NAV_ITEMS.length}`, `${VIEW_NAMES.slice(0, -1).join(", ")} e ${VIEW_NAMES.at(-1)}`],
  ["Ctrl++ / Ctrl+− / Ctrl+0", "Aumentar, diminuir e restaurar o zoom"],
  ["Esc", "Fechar o diálogo"],
];
