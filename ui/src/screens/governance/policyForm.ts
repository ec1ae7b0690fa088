import type { ModelPolicy, PolicyCatalog } from "../../bindings";
import type { SelectOption } from "../../components/MultiSelect";
import { roundCents } from "../../format/money";

export type PolicyMode = ModelPolicy["mode"];

export const POLICY_MODES: PolicyMode[] = ["off", "allowlist", "denylist"];

export const POLICY_MODE_LABELS: Record<PolicyMode, string> = {
  off: "Desligada — sem restrição de modelo",
  allowlist: "Só permitir os selecionados",
  denylist: "Bloquear os selecionados",
};

export const POLICY_MODE_HINTS: Record<PolicyMode, string> = {
  off: "Qualquer modelo/provedor pode ser usado.",
  allowlist: "Apenas os marcados ficam liberados; o resto é bloqueado.",
  denylist: "Tudo é liberado, exceto os marcados.",
};

/** The selection with `value` removed when present, else added at the end. */
export function toggled(selection: readonly string[], value: string): string[] {
  return selection.includes(value) ? selection.filter((v) => v !== value) : [...selection, value];
}

export function providerOptions(catalog: PolicyCatalog): SelectOption[] {
  return catalog.providers.map((provider) => ({ value: provider, label: provider }));
}

/**
 * The models the list offers, grouped by provider in catalogue order. A deny list hides the models
 * of denied providers (denying the provider already covers them); an allow list with providers
 * shows only theirs. With no provider chosen, every model.
 */
export function offeredModels(
  catalog: PolicyCatalog,
  mode: PolicyMode,
  providers: { allowed: readonly string[]; denied: readonly string[] },
): SelectOption[] {
  const all = catalog.models.map(({ model, provider }) => ({ value: model, label: model, group: provider }));
  if (mode === "denylist") return all.filter((option) => !providers.denied.includes(option.group));
  if (providers.allowed.length === 0) return all;
  return all.filter((option) => providers.allowed.includes(option.group));
}

/** Reais per dollar when it can convert; a missing or zero rate leaves the cap in dollars. */
export function reaisRate(rate: number | null | undefined): number | null {
  return rate != null && rate > 0 ? rate : null;
}

/** The cap field's first text: the stored dollar cap, in reais when a rate converts it. */
export function capText(capUsd: number | null, rate: number | null): string {
  if (capUsd === null) return "";
  return String(rate ? roundCents(capUsd * rate) : capUsd);
}

/** The dollars a typed cap amount stands for. */
export function capInDollars(amount: number, rate: number | null): number {
  return rate ? roundCents(amount / rate) : amount;
}
