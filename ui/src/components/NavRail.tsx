import { useEffect, useRef, type ReactNode } from "react";
import letterMark from "../assets/velunor-v.png";
import { LineIcon, SETTINGS_ICON } from "./icons";

export type ViewKey = "home" | "chat" | "usage" | "keys" | "governance";

/** The rail's entries, top to bottom. */
export const NAV_ITEMS: { key: ViewKey; label: string }[] = [
  { key: "home", label: "Início" },
  { key: "chat", label: "Chat" },
  { key: "usage", label: "Uso" },
  { key: "keys", label: "Chaves" },
  { key: "governance", label: "Governança" },
];

const NAV_ICONS: Record<ViewKey, ReactNode> = {
  home: (
    <LineIcon>
      <path d="M3 10.5 12 3l9 7.5M5 9.5V20h14V9.5" />
    </LineIcon>
  ),
  chat: (
    <LineIcon>
      <path d="M4 5h16v11H8l-4 4V5Z" />
    </LineIcon>
  ),
  usage: (
    <LineIcon>
      <path d="M4 20V10M10 20V4M16 20v-7M22 20H2" />
    </LineIcon>
  ),
  keys: (
    <LineIcon>
      <circle cx={8} cy={8} r={4} />
      <path d="M11 11l8 8M16 16l2-2M19 19l2-2" />
    </LineIcon>
  ),
  governance: (
    <LineIcon>
      <path d="M12 3l8 4v5c0 4.5-3 7.5-8 9-5-1.5-8-4.5-8-9V7l8-4Z" />
    </LineIcon>
  ),
};

const RAIL_BUTTON = "relative flex h-10 w-10 items-center justify-center rounded-lg transition";
const IDLE = "text-v-muted hover:bg-v-surface1 hover:text-v-ink";

/** The main window's navigation column: the letter mark, one button per view, settings last.
 *  Each new `focusCurrent` number puts the focus on the current view's button. */
export function NavRail({
  view,
  onSelect,
  onSettings,
  focusCurrent,
}: {
  view: ViewKey;
  onSelect: (key: ViewKey) => void;
  onSettings: () => void;
  focusCurrent?: number;
}) {
  const rail = useRef<HTMLElement>(null);
  useEffect(() => {
    if (focusCurrent) rail.current?.querySelector<HTMLElement>("[aria-current=page]")?.focus();
  }, [focusCurrent]);

  return (
    <nav
      ref={rail}
      aria-label="Navegação principal"
      className="flex w-14 shrink-0 flex-col items-center border-r border-v-border bg-v-surface2 py-3 print:hidden"
    >
      <img src={letterMark} alt="Velunor" draggable={false} className="mb-4 h-7 w-7 object-contain" />
      <div className="flex flex-col gap-1">
        {NAV_ITEMS.map(({ key, label }) => {
          const active = key === view;
          return (
            <button
              key={key}
              type="button"
              title={label}
              aria-label={label}
              aria-current={active ? "page" : undefined}
              onClick={() => onSelect(key)}
              className={`${RAIL_BUTTON} ${active ? "bg-v-cyan/15 text-v-cyan-light" : IDLE}`}
            >
              {active && (
                <span className="absolute top-1/2 left-0 h-5 w-0.5 -translate-y-1/2 rounded-r bg-v-cyan" />
              )}
              {NAV_ICONS[key]}
            </button>
          );
        })}
      </div>
      <button
        type="button"
        title="Configurações"
        aria-label="Configurações"
        onClick={onSettings}
        className={`${RAIL_BUTTON} ${IDLE} mt-auto`}
      >
        {SETTINGS_ICON}
      </button>
    </nav>
  );
}
