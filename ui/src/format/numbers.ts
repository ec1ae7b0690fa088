const ptBr = new Intl.NumberFormat("pt-BR");

/** A count in few characters: 1.50M from a million on, 1.2K from a thousand on (always with a
 *  decimal point), else the pt-BR form ("999"). */
export function formatCount(count: number): string {
  if (count >= 1_000_000) return `${(count / 1_000_000).toFixed(2)}M`;
  if (count >= 1_000) return `${(count / 1_000).toFixed(1)}K`;
  return ptBr.format(count);
}

/** An integer in the pt-BR form ("1.234"), or "—" when there is none. */
export function formatInt(value: number | null | undefined): string {
  return value == null ? "—" : ptBr.format(value);
}
