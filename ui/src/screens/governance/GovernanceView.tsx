import { useEffect, useId, useRef } from "react";
import { MultiSelect } from "../../components/MultiSelect";
import { ErrorBox } from "../../components/ErrorBox";
import { PageFrame } from "../../components/PageFrame";
import { TextField } from "../../components/TextField";
import { useStore } from "../../components/store";
import { formatUsdMilli } from "../../format/money";
import { capApproximation, GovernanceStore } from "./governanceStore";
import {
  offeredModels,
  POLICY_MODE_HINTS,
  POLICY_MODE_LABELS,
  POLICY_MODES,
  providerOptions,
  type PolicyMode,
} from "./policyForm";

const CAPS_LABEL = "tracking-wider uppercase";
const rateFormat = new Intl.NumberFormat("pt-BR", { minimumFractionDigits: 2, maximumFractionDigits: 3 });

/** The account's model rules and monthly spending cap. The form's state and its load and save
 *  live in `GovernanceStore`. */
export function GovernanceView() {
  const [state, store] = useStore(() => new GovernanceStore());
  const capField = useRef<HTMLInputElement>(null);
  const modeId = useId();
  useEffect(() => void store.load(), [store]);

  const { catalog, rate, monthSpend, loadError, enabled, mode, selections, capText, saving, saved, saveError } =
    state;
  const deny = mode === "denylist";
  const providerKey = deny ? "denied_providers" : "allowed_providers";
  const modelKey = deny ? "denied_models" : "allowed_models";

  return (
    <PageFrame
      width="md"
      title="Governança"
      aside={
        <span className="text-xs text-v-muted">
          gasto da conta no mês: <span className="font-mono text-v-cyan-light">{formatUsdMilli(monthSpend)}</span>
        </span>
      }
      subtitle="Controle quais modelos sua empresa pode usar e o teto de gasto da conta. O teto semanal por funcionário fica na tela de Chaves."
    >
      <ErrorBox message={loadError} className="mt-4" />

      {catalog && (
        <div className="card mt-6 flex flex-col gap-6">
          <label className="flex cursor-pointer items-center gap-3 text-sm">
            <input
              type="checkbox"
              checked={enabled}
              onChange={(e) => store.setEnabled(e.target.checked)}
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
              onChange={(e) => store.setMode(e.target.value as PolicyMode)}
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
                  onToggle={(value) => store.toggle(providerKey, value)}
                  danger={deny}
                />
                <MultiSelect
                  label={deny ? "Modelos bloqueados" : "Modelos permitidos"}
                  options={offeredModels(catalog, mode, {
                    allowed: selections.allowed_providers,
                    denied: selections.denied_providers,
                  })}
                  selected={selections[modelKey]}
                  onToggle={(value) => store.toggle(modelKey, value)}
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
              onChange={(e) => store.setCapText(e.target.value)}
            />
            {rate && (
              <p className="mt-2 text-[11px] text-v-muted">
                {capApproximation(capText, rate)} trava roda em dólar (câmbio: US$ 1 = R$ {rateFormat.format(rate)}).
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
            <button type="button" disabled={saving} onClick={() => void store.save(capField.current?.validity.badInput)} className="btn-primary px-5 py-2 text-sm">
              {saving ? "Salvando..." : "Salvar regras"}
            </button>
          </div>
        </div>
      )}
    </PageFrame>
  );
}
