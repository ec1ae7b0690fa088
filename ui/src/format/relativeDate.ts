const DAY_MS = 86_400_000;

const dateFormat = new Intl.DateTimeFormat("pt-BR", { day: "2-digit", month: "short" });

/**
 * How long ago a date-time text was, in whole elapsed days: "hoje" (less than a day, or in the
 * future), "ontem", "5 d" up to 29 days, then the date itself ("05 de mar."). A text that is no
 * date gives "" rather than breaking the list it is shown in.
 */
export function relativeDate(iso: string, now: number = Date.now()): string {
  const time = Date.parse(iso);
  if (Number.isNaN(time)) return "";
  const days = Math.floor((now - time) / DAY_MS);
  if (days <= 0) return "hoje";
  if (days === 1) return "ontem";
  if (days < 30) return `${days} d`;
  return dateFormat.format(time);
}
