import type { AttachmentEstimate } from "../../bindings";

/** A cost range in reais as the chips and the consent dialog show it: "~R$ 0.10–0.20". */
export function formatEstimate({ brl_low, brl_high }: AttachmentEstimate): string {
  return `~R$ ${brl_low.toFixed(2)}–${brl_high.toFixed(2)}`;
}

/** The range of several files together: the lows added, and the highs. */
export function sumEstimates(estimates: AttachmentEstimate[]): AttachmentEstimate {
  return estimates.reduce(
    (sum, e) => ({ brl_low: sum.brl_low + e.brl_low, brl_high: sum.brl_high + e.brl_high }),
    { brl_low: 0, brl_high: 0 },
  );
}
