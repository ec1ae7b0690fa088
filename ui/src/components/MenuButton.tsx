import { useEffect, useId, useRef, useState, type KeyboardEvent, type ReactNode } from "react";

export interface MenuEntry {
  label: string;
  onSelect: () => void;
}

// Keys that move between a menu's entries, wrapping around at its ends.
const ENTRY_KEYS: Record<string, (at: number, count: number) => number> = {
  ArrowDown: (at, count) => (at + 1) % count,
  ArrowUp: (at, count) => (at - 1 + count) % count,
  Home: () => 0,
  End: (_, count) => count - 1,
};

/**
 * A button that opens a menu of actions below it, named `label` (its tooltip too) and showing
 * `icon`. It works as a desktop menu does: Enter, Space or the down arrow on the button open the
 * menu on its first entry, the up arrow on its last; the arrows, Home and End move between the
 * entries; Enter or Space picks one; Escape closes the menu and gives the focus back to the
 * button, as does picking an entry; Tab or a click elsewhere closes it.
 */
export function MenuButton({
  label,
  icon,
  entries,
  className = "",
}: {
  label: string;
  icon: ReactNode;
  entries: MenuEntry[];
  className?: string;
}) {
  // The entry to focus once the menu is open; null while it is closed.
  const [openAt, setOpenAt] = useState<number | null>(null);
  const menuId = useId();
  const button = useRef<HTMLButtonElement>(null);
  const menu = useRef<HTMLUListElement>(null);
  const items = () => [...(menu.current?.querySelectorAll<HTMLElement>("[role=menuitem]") ?? [])];

  useEffect(() => {
    if (openAt !== null) items()[openAt]?.focus();
  }, [openAt]);

  const close = (refocus: boolean) => {
    setOpenAt(null);
    if (refocus) button.current?.focus();
  };

  function onButtonKey(event: KeyboardEvent) {
    if (event.key !== "ArrowDown" && event.key !== "ArrowUp") return;
    event.preventDefault();
    setOpenAt(event.key === "ArrowDown" ? 0 : entries.length - 1);
  }

  function onMenuKey(event: KeyboardEvent) {
    if (event.key === "Escape") {
      event.preventDefault();
      event.stopPropagation();
      return close(true);
    }
    if (event.key === "Tab") return close(false);
    const move = ENTRY_KEYS[event.key];
    if (!move) return;
    event.preventDefault();
    const all = items();
    all[move(all.indexOf(event.target as HTMLElement), all.length)]?.focus();
  }

  return (
    <div className={`relative ${className}`}>
      <button
        ref={button}
        type="button"
        title={label}
        aria-label={label}
        aria-haspopup="menu"
        aria-expanded={openAt !== null}
        aria-controls={openAt !== null ? menuId : undefined}
        onClick={() => (openAt === null ? setOpenAt(0) : close(false))}
        onKeyDown={onButtonKey}
        className="rounded-md p-1.5 text-v-muted transition hover:bg-v-surface1 hover:text-v-ink"
      >
        {icon}
      </button>
      {openAt !== null && (
        <>
          <div data-testid="menu-backdrop" className="fixed inset-0 z-40" onClick={() => close(false)} />
          <ul
            ref={menu}
            id={menuId}
            role="menu"
            aria-label={label}
            onKeyDown={onMenuKey}
            className="absolute top-full right-0 z-50 mt-1 min-w-48 rounded-lg border border-v-border bg-v-surface2 py-1 shadow-2xl"
          >
            {entries.map((entry) => (
              <li key={entry.label} role="none">
                <button
                  type="button"
                  role="menuitem"
                  tabIndex={-1}
                  onClick={() => {
                    close(true);
                    entry.onSelect();
                  }}
                  className="block w-full px-3 py-1.5 text-left text-sm whitespace-nowrap transition hover:bg-v-surface1 focus-visible:bg-v-surface1 focus-visible:-outline-offset-2"
                >
                  {entry.label}
                </button>
              </li>
            ))}
          </ul>
        </>
      )}
    </div>
  );
}
