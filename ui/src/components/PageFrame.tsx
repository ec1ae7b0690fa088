import type { ReactNode } from "react";

const WIDTHS = { md: "max-w-3xl", lg: "max-w-4xl", xl: "max-w-5xl" } as const;

/**
 * The content area right of the navigation, with a view's title and subtitle over its column
 * (48rem, 56rem or 64rem wide). `aside` sits at the right end of the title's row.
 */
export function PageFrame({
  title,
  subtitle,
  aside,
  width = "md",
  children,
}: {
  title: ReactNode;
  subtitle?: ReactNode;
  aside?: ReactNode;
  width?: keyof typeof WIDTHS;
  children?: ReactNode;
}) {
  const heading = <h1 className="page-title">{title}</h1>;
  return (
    <main className="page-frame">
      <div className={`page-column ${WIDTHS[width]}`}>
        {aside ? (
          <div className="flex items-baseline justify-between gap-4">
            {heading}
            {aside}
          </div>
        ) : (
          heading
        )}
        {subtitle && <p className="page-subtitle">{subtitle}</p>}
        {children}
      </div>
    </main>
  );
}
