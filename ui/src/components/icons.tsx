import type { ReactNode } from "react";

/** A line drawing on a 24 × 24 view box, drawn 20 × 20 (or `size` square) in the current text
 *  colour. */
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

export const SETTINGS_ICON = (
  <LineIcon>
    <circle cx={12} cy={12} r={3} />
    <path d="M12 2v3M12 19v3M2 12h3M19 12h3M4.9 4.9l2.1 2.1M17 17l2.1 2.1M19.1 4.9 17 7M7 17l-2.1 2.1" />
  </LineIcon>
);

export const CLOSE_ICON = (
  <LineIcon>
    <path d="M6 6l12 12M18 6 6 18" />
  </LineIcon>
);

/** The cross of remove and delete buttons, drawn small beside text. */
export const SMALL_CLOSE_ICON = (
  <LineIcon size={12}>
    <path d="M6 6l12 12M18 6 6 18" />
  </LineIcon>
);

/** The settings gear drawn at text size, for footers. */
export const SMALL_SETTINGS_ICON = (
  <LineIcon size={16}>
    <circle cx={12} cy={12} r={3} />
    <path d="M12 2v3M12 19v3M2 12h3M19 12h3M4.9 4.9l2.1 2.1M17 17l2.1 2.1M19.1 4.9 17 7M7 17l-2.1 2.1" />
  </LineIcon>
);
