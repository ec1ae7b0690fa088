import type { ModelPolicy, PolicyStatus } from "../bindings";

/** The account's rules as a fresh account has them: off, nothing selected, no cap. */
export const NO_RULES: ModelPolicy = {
  enabled: false,
  mode: "off",
  allowed_providers: [],
  denied_providers: [],
  allowed_models: [],
  denied_models: [],
  monthly_spend_cap_usd: null,
};

/** A `PolicyStatus` as "/me/policy" answers it. */
export function policyStatus(
  spend: number,
  { rate = null, ...rules }: Partial<ModelPolicy> & { rate?: number | null } = {},
): PolicyStatus {
  return { month_spend_usd: spend, usd_brl: rate, policy: { ...NO_RULES, ...rules } };
}
