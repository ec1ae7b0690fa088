import { useEffect, useState, type ReactNode } from "react";
import { bindings, errorMessage, type PolicyStatus, type UsageSummary, type UserProfile } from "../../bindings";
import type { ViewKey } from "../../components/NavRail";
import { ErrorBox } from "../../components/ErrorBox";
import { useFirstPaintMark } from "../../components/firstPaint";
import { PageFrame } from "../../components/PageFrame";
import { firstName } from "../../format/firstName";
import { formatBrl, formatUsd } from "../../format/money";
import { formatCount } from "../../format/numbers";

/** From this share of the monthly cap on, the bar turns red and the alert shows. */
const ALERT_PERCENT = 80;
const SUMMARY_DAYS = 30;

/** The month's spending against the cap, as the first tile shows it. */
export function spending(status: PolicyStatus | null) {
  const spend = status?.month_spend_usd ?? 0;
  const rate = status?.usd_brl || null; // a rate of 0 is as good as none
  const cap = status?.policy?.monthly_spend_cap_usd ?? null;
  const percent = cap !== null && cap > 0 ? Math.min(100, (spend / cap) * 100) : null;
  return { spend, rate, cap, percent, alert: percent !== null && percent >= ALERT_PERCENT };
}

function StatTile({ label, children }: { label: string; children: ReactNode }) {
  return (
    <section aria-label={label} className="card">
      <h2 className="text-[0.68rem] tracking-wider text-v-muted uppercase">{label}</h2>
      <div className="mt-2">{children}</div>
    </section>
  );
}

const BIG = "text-2xl font-semibold tabular-nums";
const SMALL = "mt-1 text-xs text-v-muted";

/** The first view after sign-in: the last 30 days of the account at a glance. */
export function HomeView({
  me,
  onNavigate,
  onNewChat,
}: {
  me: UserProfile;
  onNavigate: (view: ViewKey) => void;
  onNewChat: () => void;
}) {
  useFirstPaintMark("velunor:home-painted");
  const [status, setStatus] = useState<PolicyStatus | null>(null);
  const [summary, setSummary] = useState<UsageSummary | null>(null);
  const [error, setError] = useState("");

  useEffect(() => {
    let left = false;
    Promise.all([bindings.myPolicy(), bindings.usageSummary(SUMMARY_DAYS)]).then(
      ([policy, usage]) => {
        if (left) return;
        setStatus(policy);
        setSummary(usage);
      },
      (failure) => {
        if (!left) setError(errorMessage(failure));
      },
    );
    return () => {
      left = true;
    };
  }, []);

  const { spend, rate, cap, percent, alert } = spending(status);
  const totals = summary?.totals;
  // Most used first; the sort is stable, so ties keep the service's order.
  const byModel = [...(summary?.by_model ?? [])].sort((a, b) => b.requests - a.requests);
  const scale = Math.max(1, ...byModel.map((row) => row.requests));

  return (
    <PageFrame
      width="lg"
      title={
        <>
          Olá, {firstName(me)}
          <span className="text-v-cyan">.</span>
        </>
      }
      subtitle="Seu resumo dos últimos 30 dias."
    >
      <ErrorBox message={error} className="mt-4" />

      <div className="mt-6 grid grid-cols-1 gap-4 sm:grid-cols-3">
        <StatTile label="Gasto do mês">
          <div className={BIG}>{rate ? formatBrl(spend * rate) : formatUsd(spend)}</div>
          <div className={SMALL}>
            {rate ? formatUsd(spend) : "câmbio indisponível"}
            {cap !== null && ` · teto ${formatUsd(cap)}`}
          </div>
          {percent !== null && (
            <div
              role="meter"
              aria-label="Uso do teto mensal"
              aria-valuenow={Math.round(percent)}
              aria-valuemin={0}
              aria-valuemax={100}
              className="mt-3 h-1.5 overflow-hidden rounded-full bg-v-surface1"
            >
              <div
                data-testid="cap-bar"
                className={`h-full rounded-full ${alert ? "bg-v-danger" : "bg-v-cyan"}`}
                style={{ width: `${percent}%` }}
              />
            </div>
          )}
        </StatTile>
        <StatTile label="Requisições (30d)">
          <div className={BIG}>{totals ? formatCount(totals.requests) : "—"}</div>
          <div className={SMALL}>chamadas ao broker</div>
        </StatTile>
        <StatTile label="Tokens (30d)">
          <div className={BIG}>{totals ? formatCount(totals.tokens_in + totals.tokens_out) : "—"}</div>
          <div className={SMALL}>
            {totals && `${formatCount(totals.tokens_in)} in · ${formatCount(totals.tokens_out)} out`}
          </div>
        </StatTile>
      </div>

      {alert && (
        <div role="alert" className="mt-4 rounded-xl border border-v-danger/40 bg-v-danger/10 px-4 py-3 text-sm">
          Você já usou {percent!.toFixed(0)}% do teto mensal. Ao atingir 100% as requisições são bloqueadas.
        </div>
      )}

      <div className="mt-7 flex flex-wrap gap-3">
        <button type="button" onClick={onNewChat} className="btn-primary px-4 py-2 text-sm">
          + Nova conversa
        </button>
        <button type="button" onClick={() => onNavigate("keys")} className="btn-secondary px-4 py-2 text-sm">
          Minhas chaves
        </button>
        <button type="button" onClick={() => onNavigate("usage")} className="btn-secondary px-4 py-2 text-sm">
          Ver uso detalhado
        </button>
      </div>

      <h2 className="mt-8 mb-3 text-sm font-semibold text-v-muted">Uso por modelo</h2>
      <div className="card p-2">
        {byModel.length === 0 ? (
          <p className="py-6 text-center text-sm text-v-muted">Nenhuma chamada nos últimos 30 dias.</p>
        ) : (
          <ul role="list" aria-label="Uso por modelo">
            {byModel.map((row) => (
              <li key={`${row.provider}\u0000${row.model}`} className="flex items-center gap-3 px-3 py-2">
                <span className="w-40 shrink-0 truncate text-sm" title={row.model}>
                  {row.model}
                </span>
                <div className="h-2 flex-1 overflow-hidden rounded-full bg-v-surface1">
                  <div
                    className="h-full rounded-full bg-v-cyan/70"
                    style={{ width: `${(row.requests / scale) * 100}%` }}
                  />
                </div>
                <span className="w-28 shrink-0 text-right text-xs text-v-muted tabular-nums">
                  {formatCount(row.requests)} req
                </span>
              </li>
            ))}
          </ul>
        )}
      </div>
    </PageFrame>
  );
}
