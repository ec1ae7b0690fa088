import { bindings, errorMessage, type ModelPolicy, type PolicyCatalog } from "../../bindings";
import { Store } from "../../components/store";
import { formatUsd, parseAmount } from "../../format/money";
import { capInDollars, capText, reaisRate, toggled, type PolicyMode } from "./policyForm";

export const INVALID_CAP = "Teto inválido (número ≥ 0, ou vazio).";
export const SAVED = "Salvo.";

type Selections = Pick<
  ModelPolicy,
  "allowed_providers" | "denied_providers" | "allowed_models" | "denied_models"
>;

interface GovernanceState {
  /** The providers and models to choose from; null until loaded, and the form shows only then. */
  catalog: PolicyCatalog | null;
  /** Reais per dollar; null when the cap is entered in dollars. */
  rate: number | null;
  monthSpend: number;
  loadError: string;
  enabled: boolean;
  mode: PolicyMode;
  /** All four lists live on whatever the mode: the mode only picks the pair shown, and all are saved. */
  selections: Selections;
  /** The cap as typed, in reais when there is a rate. */
  capText: string;
  saving: boolean;
  /** "Salvo." after a save, until the next one starts. */
  saved: string;
  saveError: string;
}

const INITIAL: GovernanceState = {
  catalog: null,
  rate: null,
  monthSpend: 0,
  loadError: "",
  enabled: false,
  mode: "off",
  selections: { allowed_providers: [], denied_providers: [], allowed_models: [], denied_models: [] },
  capText: "",
  saving: false,
  saved: "",
  saveError: "",
};

/** The account's model rules and monthly cap, as the governance view edits them. */
export class GovernanceStore extends Store<GovernanceState> {
  constructor() {
    super(INITIAL);
  }

  /** The catalogue and the policy, asked together; either failing leaves the form unshown. */
  load = async (): Promise<void> => {
    try {
      const [catalog, status] = await Promise.all([bindings.myPolicyCatalog(), bindings.myPolicy()]);
      const { policy } = status;
      const rate = reaisRate(status.usd_brl);
      this.set({
        catalog,
        rate,
        monthSpend: status.month_spend_usd,
        enabled: policy.enabled,
        mode: policy.mode,
        selections: {
          allowed_providers: [...policy.allowed_providers],
          denied_providers: [...policy.denied_providers],
          allowed_models: [...policy.allowed_models],
          denied_models: [...policy.denied_models],
        },
        capText: capText(policy.monthly_spend_cap_usd, rate),
      });
    } catch (failure) {
      this.set({ loadError: errorMessage(failure) });
    }
  };

  setEnabled = (enabled: boolean) => this.set({ enabled });
  setMode = (mode: PolicyMode) => this.set({ mode });
  setCapText = (text: string) => this.set({ capText: text });

  /** Ticks `value` in one of the four lists, or unticks it. */
  toggle = (list: keyof Selections, value: string) =>
    this.set((s) => ({ selections: { ...s.selections, [list]: toggled(s.selections[list], value) } }));

  /** Saves the whole policy with the cap in dollars. `capUnreadable`: the number field holds text
   *  it cannot read, which is no empty cap. */
  save = async (capUnreadable = false): Promise<void> => {
    this.set({ saving: true, saved: "", saveError: "" });
    const amount = parseAmount(this.state.capText, capUnreadable);
    if (amount === undefined) {
      this.set({ saveError: INVALID_CAP, saving: false });
      return;
    }
    const { enabled, mode, selections, rate } = this.state;
    try {
      await bindings.setMyPolicy({
        enabled,
        mode,
        ...selections,
        monthly_spend_cap_usd: amount === null ? null : capInDollars(amount, rate),
      });
      this.set({ saved: SAVED });
    } catch (failure) {
      this.set({ saveError: errorMessage(failure) });
    } finally {
      this.set({ saving: false });
    }
  };
}

/** The start of the line under the cap in reais mode: the typed cap in dollars when it is above
 *  0 ("≈ US$ 19.61 — a"), else "A"; the line goes on "trava roda em dólar". */
export function capApproximation(text: string, rate: number | null): string {
  const typed = Number(text.trim());
  return text.trim() !== "" && typed > 0 && rate ? `≈ ${formatUsd(capInDollars(typed, rate))} — a` : "A";
}
