/** A dollar amount with two decimals and a decimal point, no grouping: "US$ 12.35". */
export function usdFixed(amount: number): string {
  return `US$ ${amount.toFixed(2)}`;
}
