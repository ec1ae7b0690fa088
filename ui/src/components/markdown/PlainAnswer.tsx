/** An answer shown as the text it is, line breaks kept: before the renderer has loaded, and for
 *  an answer the renderer must not or could not render. */
export function PlainAnswer({ children }: { children: string }) {
  return <div className="prose-v text-[0.95rem] whitespace-pre-wrap">{children}</div>;
}
