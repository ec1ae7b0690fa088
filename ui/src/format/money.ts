// Money as the interface shows it. Amounts from the service are US dollars in the en-US number
// form behind "US$ "; reais use the pt-BR currency form. Each currency has one format for whole
// amounts, so the same amount reads the same on every screen.

const usd = new Intl.NumberFormat("en-US", { minimumFractionDigits: 2, maximumFractionDigits: 2 });
const usdWhole = new Intl.NumberFormat("en-US", { maximumFractionDigits: 0 });
const usdFine = new Intl.NumberFormat("en-US", { minimumFractionDigits: 2, maximumFractionDigits: 4 });
const usdMilli = new Intl.NumberFormat("en-US", { minimumFractionDigits: 2, maximumFractionDigits: 3 });
const brl = new Intl.NumberFormat("pt-BR", { style: "currency", currency: "BRL" });

/** Dollars with exactly two decimals and grouped thousands: 1234.5 → "US$ 1,234.50". */
export function formatUsd(amount: number): string {
  return `US$ ${usd.format(amount)}`;
}

/** A dollar amount rounded to whole dollars, grouped like `formatUsd` and without its prefix, for
 *  a cap written beside a spending: 2000 → "2,000". */
export function formatUsdWhole(amount: number): string {
  return usdWhole.format(amount);
}

/** Dollars with two to four decimals, for the small amounts of a single key: 12 → "US$ 12.00",
 *  0.125 → "US$ 0.125", 3.14159 → "US$ 3.1416". */
export function formatUsdFine(amount: number): string {
  return `US$ ${usdFine.format(amount)}`;
}

/** Dollars with two or three decimals, for the account's month spend on the governance page,
 *  where a tenth of a cent of model usage still shows: 12.3456 → "US$ 12.346", 12.5 →
 *  "US$ 12.50". */
export function formatUsdMilli(amount: number): string {
  return `US$ ${usdMilli.format(amount)}`;
}

/** Reais in the pt-BR currency form: 1234.5 → "R$ 1.234,50" (a no-break space after R$). */
export function formatBrl(amount: number): string {
  return brl.format(amount);
}

/** Rounded to cents, halves upward: 19.6078… → 19.61. */
export function roundCents(amount: number): number {
  return Math.round(amount * 100) / 100;
}

/**
 * An optional amount as typed into a number field: null for an empty text (no amount), the
 * number when it is finite and not below 0, undefined otherwise. `unreadable` is the field's own
 * verdict (`validity.badInput`): a number field reports text it cannot read as an empty value,
 * which must not pass for "no amount".
 */
export function parseAmount(text: string, unreadable = false): number | null | undefined {
  if (unreadable) return undefined;
  const trimmed = text.trim();
  if (trimmed === "") return null;
  const value = Number(trimmed);
  return Number.isFinite(value) && value >= 0 ? value : undefined;
}
