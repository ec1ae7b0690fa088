import type { ReactNode } from "react";

/** A line drawing on a 24 × 24 view box, drawn `size` × `size` (20 by default) in the current
 *  text colour. Decorative: the button that carries it names itself. */
export function LineIcon({ children, size = 20 }: { children: ReactNode; size?: number }) {
  return (
    <svg
      viewBox="0 0 24 24"
      width={size}
      height={size}
      fill="none"
      stroke="currentColor"
      strokeWidth={1.8}
      strokeLinecap="round"
      strokeLinejoin="round"
      aria-hidden="true"
    >
      {children}
    </svg>
  );
}

/** Opens the settings: a gear. */
export function SettingsIcon({ size = 16 }: { size?: number }) {
  return (
    <LineIcon size={size}>
      <circle cx={12} cy={12} r={3} />
      <path d="M12 2v3M12 19v3M2 12h3M19 12h3M4.9 4.9l2.1 2.1M17 17l2.1 2.1M19.1 4.9 17 7M7 17l-2.1 2.1" />
    </LineIcon>
  );
}

export const SETTINGS_ICON = <SettingsIcon size={20} />;

/** Confirms: a tick. */
export function CheckIcon({ size = 16 }: { size?: number }) {
  return (
    <LineIcon size={size}>
      <path d="M5 12.5 9.5 17 19 7.5" />
    </LineIcon>
  );
}

/** Cancels or removes: a cross. */
export function CloseIcon({ size = 16 }: { size?: number }) {
  return (
    <LineIcon size={size}>
      <path d="M6 6l12 12M18 6 6 18" />
    </LineIcon>
  );
}

/** Opens a list below. */
export function ChevronDownIcon({ size = 16 }: { size?: number }) {
  return (
    <LineIcon size={size}>
      <path d="m6 9 6 6 6-6" />
    </LineIcon>
  );
}

/** The cross at the rail icons' size, for closing a dialog. */
export const CLOSE_ICON = <CloseIcon size={20} />;

/** Opens a menu of more actions: three dots in a column. */
export function MoreIcon({ size = 18 }: { size?: number }) {
  return (
    <LineIcon size={size}>
      <circle cx={12} cy={5} r={1.2} />
      <circle cx={12} cy={12} r={1.2} />
      <circle cx={12} cy={19} r={1.2} />
    </LineIcon>
  );
}
