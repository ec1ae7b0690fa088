// Each dot bounces a quarter of its height once a second; the second and third follow the first
// by 120 and 240 ms.
const DELAYS_MS = [0, 120, 240];

/** Three bouncing dots while an answer has no text yet. */
export function TypingIndicator() {
  return (
    <span className="inline-flex gap-1 text-v-muted" role="status" aria-label="Digitando">
      {DELAYS_MS.map((delay) => (
        <span key={delay} className="inline-block animate-bounce" style={{ animationDelay: `${delay}ms` }} aria-hidden="true">
          ●
        </span>
      ))}
    </span>
  );
}
