/** The error box of a view: the message of a failure the user caused, nothing when it is empty. */
export function ErrorBox({ message, className = "" }: { message: string; className?: string }) {
  if (!message) return null;
  return (
    <div role="alert" className={`error-box ${className}`}>
      {message}
    </div>
  );
}
