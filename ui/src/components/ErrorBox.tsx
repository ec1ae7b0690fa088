import type { ReactNode } from "react";

/** The error box of a view: the message of a failure the user caused, nothing when it is empty.
 *  `children`, when given, is an action offered beside the message ("Tentar de novo"). */
export function ErrorBox({ message, className = "", children }: { message: string; className?: string; children?: ReactNode }) {
  if (!message) return null;
  if (!children) {
    return (
      <div role="alert" className={`error-box ${className}`}>
        {message}
      </div>
    );
  }
  return (
    <div role="alert" className={`error-box flex items-center justify-between gap-3 ${className}`}>
      <span>{message}</span>
      {children}
    </div>
  );
}
