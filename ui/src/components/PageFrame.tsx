import type { ReactNode } from "react";

const WIDTHS = { md: "max-w-3xl", lg: "max-w-4xl", xl: "max-w-5xl" } as const;

/** The content area right of the navigation, with a view's title and subtitle over its column. */
export function PageFrame({
  title,
  subtitle,
  width = "md",
  children,
}: {
  title: string;
  subtitle?: string;
  width?: keyof typeof WIDTHS;
  children?: ReactNode;
}) {
  return (
    <main className="page-frame">
      <div className={`page-column ${WIDTHS[width]}`}>
        <h1 className="page-title">{title}</h1>
        {subtitle && <p className="page-subtitle">{subtitle}</p>}
        {children}
      </div>
    </main>
  );
}
