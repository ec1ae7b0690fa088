/**
 * A date-time text in the pt-BR default form, in the computer's time zone:
 * "05/03/2026, 11:07:09". A text that is no date is shown as it came.
 */
export function formatDateTime(iso: string): string {
  const time = Date.parse(iso);
  // Not a module-level formatter: it would keep the time zone of the moment it was made.
  return Number.isNaN(time) ? iso : new Date(time).toLocaleString("pt-BR");
}

const twoDigits = (n: number) => String(n).padStart(2, "0");

/**
 * A date-time text to the minute, in the computer's time zone, as Brazilians write it:
 * "17/12/2026 21:40". A text that is no date gives "".
 */
export function formatDayMinute(iso: string): string {
  const time = Date.parse(iso);
  if (Number.isNaN(time)) return "";
  const d = new Date(time);
  const day = `${twoDigits(d.getDate())}/${twoDigits(d.getMonth() + 1)}/${d.getFullYear()}`;
  return `${day} ${twoDigits(d.getHours())}:${twoDigits(d.getMinutes())}`;
}
