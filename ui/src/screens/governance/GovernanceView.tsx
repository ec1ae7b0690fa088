import { useEffect, useId, useRef, useState } from "react";
import { bindings, errorMessage, type ModelPolicy, type PolicyCatalog } from "../../bindings";
import { MultiSelect } from "../../components/MultiSelect";
import { ErrorBox } from "../../components/ErrorBox";
import { PageFrame } from "../../components/PageFrame";
import { TextField } from "../../components/TextField";
import { useAlive } from "../../components/useAlive";
import { formatUsd, parseAmount } from "../../format/money";
import {
  capInDollars,
  capText as initialCapText,
  offeredModels,
  POLICY_MODE_HINTS,
  POLICY_MODE_LABELS,
  POLICY_MODES,
  providerOptions,
  reaisRate,
  toggled,
  type PolicyMode,
} from "./policyForm";

export const INVALID_CAP = "Teto inválido (número ≥ 0, ou vazio).";

type Selections = Pick<ModelPolicy, "allowed_providers" | "denied_providers" | "allowed_models" | "denied_models">;

const NO_SELECTIONS: Selections = { allowed_providers: [], denied_providers: [], allowed_models: [], denied_models: [] };
const CAPS_LABEL = "tracking-wider uppercase";
const rateFormat = new Intl.NumberFormat("pt-BR", { minimumFractionDigits: 2, maximumFractionDigits: 3 });

/** The account's model rules and monthly spending cap. */
export function GovernanceView() {
  const [catalog, setCatalog] = useState<PolicyCatalog | null>(null);
  const [loaded, setLoaded] = useState(false);
  const [rate, setRate] = useState<number | null>(null);
  const [monthSpend, setMonthSpend] = useState(0);
  const [loadError, setLoadError] = useState("");
  const [enabled, setEnabled] = useState(false);
  const [mode, setMode] = useState<PolicyMode>("off");
  // All four lists live on whatever the mode: the mode only picks the pair shown, and all are saved.
  const [selections, setSelections] = useState<Selections>(NO_SELECTIONS);
  const [capText, setCapText] = useState("");
  const [saving, setSaving] = useState(false);
  const [saved, setSaved] = useState("");
  const [saveError, setSaveError] = useState("");
  const capField = useRef<HTMLInputElement>(null);
  const modeId = useId();
  const alive = useAlive();

  useEffect(() => {
    Promise.all([bindings.myPolicyCatalog(), bindings.myPolicy()]).then(
      ([catalogAnswer, status]) => {
        if (!alive.current) return;
        const policy = status.policy;
        const usable = reaisRate(status.usd_brl);
        setCatalog(catalogAnswer);
        setLoaded(true);
        setRate(usable);
        setMonthSpend(status.month_spend_usd);
        setEnabled(policy.enabled);
        setMode(policy.mode);
        setSelections({
          allowed_providers: [...policy.allowed_providers],
          denied_providers: [...policy.denied_providers],
          allowed_models: [...policy.allowed_models],
          denied_models: [...policy.denied_models],
        });
        setCapText(initialCapText(policy.monthly_spend_cap_usd, usable));
      },
      (failure) => {
        if (alive.current) setLoadError(errorMessage(failure));
      },
    );
  }, [alive]);

  const deny = mode === "denylist";
  const providerKey = deny ? "denied_providers" : "allowed_providers";
  const modelKey = deny ? "denied_models" : "allowed_models";
  const toggle = (key: keyof Selections) => (value: string) =>
    setSelections((current) => ({ ...current, [key]: toggled(current[key], value) }));

  async function save() {
    setSaving(true);
    setSaved("");
    setSaveError("");
    const amount = parseAmount(capText, capField.current?.validity.badInput);
    if (amount === undefined) {
      setSaveError(INVALID_CAP);
      setSaving(false);
      return;
    }
    try {
      await bindings.setMyPolicy({
        enabled,
        mode,
        ...selections,
        monthly_spend_cap_usd: amount === null ? null : capInDollars(amount, rate),
      });
      if (alive.current) setSaved("Salvo.");
    } catch (failure) {
      if (alive.current) setSaveError(errorMessage(failure));
    } finally {
      if (alive.current) setSaving(false);
    }
  }

  const typed = Number(capText.trim());
  const approximation = capText.trim() !== "" && typed > 0 && rate ? `≈ ${formatUsd(capInDollars(typed, rate))} — a` : "A";

  return (
    <PageFrame
      width="md"
      title="Governança"
      aside={
        <span className="text-xs text-v-muted">
          gasto da conta no mês: <span className="font-mono text-v-cyan-light">{formatUsd(monthSpend)}</span>
        </span>
      }
      subtitle="Controle quais modelos sua empresa pode usar e o teto de gasto da conta. O teto semanal por funcionário fica na tela de Chaves."
    >
      <ErrorBox message={loadError} className="mt-4" />

      {catalog && loaded && (
        <div className="card mt-6 flex flex-col gap-6">
          <label className="flex cursor-pointer items-center gap-3 text-sm">
            <input
              type="checkbox"
              checked={enabled}
              onChange={(e) => setEnabled(e.target.checked)}
              className="h-4 w-4 accent-v-cyan"
            />
            {enabled ? "Regras de modelo ativas" : "Regras de modelo desligadas"}
          </label>

          <div
            data-testid="rules-block"
            inert={!enabled}
            aria-disabled={!enabled}
            className={enabled ? "" : "pointer-events-none opacity-50"}
          >
            <label htmlFor={modeId} className={`field-label ${CAPS_LABEL}`}>
              Regra de modelos &amp; provedores
            </label>
            <select
              id={modeId}
              value={mode}
              onChange={(e) => setMode(e.target.value as PolicyMode)}
              className="text-field w-full max-w-md bg-v-surface1 px-3 py-2"
            >
              {POLICY_MODES.map((m) => (
                <option key={m} value={m}>
                  {POLICY_MODE_LABELS[m]}
                </option>
              ))}
            </select>
            <p className="mt-1.5 text-xs text-v-muted">{POLICY_MODE_HINTS[mode]}</p>

            {mode !== "off" && (
              <div className="mt-4 grid grid-cols-1 gap-4 sm:grid-cols-2">
                <MultiSelect
                  label={deny ? "Provedores bloqueados" : "Provedores permitidos"}
                  options={providerOptions(catalog)}
                  selected={selections[providerKey]}
                  onToggle={toggle(providerKey)}
                  danger={deny}
                />
                <MultiSelect
                  label={deny ? "Modelos bloqueados" : "Modelos permitidos"}
                  options={offeredModels(catalog, mode, {
                    allowed: selections.allowed_providers,
                    denied: selections.denied_providers,
                  })}
                  selected={selections[modelKey]}
                  onToggle={toggle(modelKey)}
                  danger={deny}
                  hint="marcar o provedor já cobre os modelos dele"
                />
              </div>
            )}
          </div>

          <div className="border-t border-v-border pt-5">
            <TextField
              ref={capField}
              label="Teto geral da conta (mensal, opcional)"
              labelClassName={CAPS_LABEL}
              before={<span className="text-sm text-v-muted">{rate ? "R$" : "US$"}</span>}
              after={<span className="text-xs text-v-muted">vazio = sem teto</span>}
              inputClassName="w-40 bg-v-surface1 px-3 py-2 font-mono"
              type="number"
              min={0}
              step={0.01}
              placeholder="sem teto"
              value={capText}
              onChange={(e) => setCapText(e.target.value)}
            />
            {rate && (
              <p className="mt-2 text-[11px] text-v-muted">
                {approximation} trava roda em dólar (câmbio: US$ 1 = R$ {rateFormat.format(rate)}).
              </p>
            )}
          </div>

          {(saveError || saved) && (
            <div>
              <ErrorBox message={saveError} />
              {saved && (
                <div role="status" className="notice-box px-3 py-2 text-sm text-v-cyan-light">
                  {saved}
                </div>
              )}
            </div>
          )}

          <div>
            <button type="button" disabled={saving} onClick={() => void save()} className="btn-primary px-5 py-2 text-sm">
              {saving ? "Salvando..." : "Salvar regras"}
            </button>
          </div>
        </div>
      )}
    </PageFrame>
  );
}
