/**
 * A date-time text in the pt-BR default form, in the computer's time zone:
 * "05/03/2026, 11:07:09". A text that is no date is shown as it came.
 */
export function formatDateTime(iso: string): string {
  const time = Date.parse(iso);
  // Not a module-level formatter: it would keep the time zone of the moment it was made.
  return Number.isNaN(time) ? iso : new Date(time).toLocaleString("pt-BR");
}
