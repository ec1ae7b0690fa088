import { useEffect, useRef, useState } from "react";
import logo from "../../assets/velunor-logo.png";
import type { ConversationSummary, PolicyStatus, UserProfile } from "../../bindings";
import { relativeDate } from "../../format/relativeDate";
import { formatUsd, formatUsdWhole } from "../../format/money";
import { CloseIcon, SettingsIcon } from "../../components/icons";
import { titleMatches } from "./titleSearch";

/** How long a row waits for the second click of a delete. */
export const DELETE_CONFIRM_MS = 2500;

const UNTITLED = "Sem título";

/** The conversation list of the chat view, with a search by title above it and the spending line
 *  and the user at its foot. */
export function ConversationSidebar({
  me,
  conversations,
  selectedId,
  policy,
  onNew,
  onSelect,
  onDelete,
  onSettings,
}: {
  me: UserProfile | null;
  conversations: ConversationSummary[];
  selectedId: number | null;
  policy: PolicyStatus | null;
  onNew: () => void;
  onSelect: (id: number) => void;
  onDelete: (id: number) => void;
  onSettings: () => void;
}) {
  const [confirming, setConfirming] = useState<number | null>(null);
  const [query, setQuery] = useState("");
  const shown = conversations.filter((c) => titleMatches(c.title || UNTITLED, query));
  // One timer for the one confirming row: a new first click restarts it, so an older row's timer
  // can never cut a newer confirmation short.
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  useEffect(() => () => clearTimeout(timer.current), []);

  function askConfirm(id: number) {
    clearTimeout(timer.current);
    setConfirming(id);
    timer.current = setTimeout(() => setConfirming((current) => (current === id ? null : current)), DELETE_CONFIRM_MS);
  }

  function confirmDelete(id: number) {
    clearTimeout(timer.current);
    setConfirming(null);
    onDelete(id);
  }

  const cap = policy?.policy?.monthly_spend_cap_usd;
  const userLine = me?.name || me?.email || "";

  return (
    <aside className="flex w-64 shrink-0 flex-col border-r border-v-border bg-v-surface2">
      <div className="px-4 pt-4 pb-3">
        <img src={logo} alt="Velunor" draggable={false} className="h-6 w-auto" />
      </div>
      <div className="px-3 pb-3">
        <button
          type="button"
          onClick={onNew}
          className="btn-primary w-full py-2 text-sm"
        >
          + Nova conversa
        </button>
      </div>

      <div className="px-3 pb-2">
        <input
          type="search"
          aria-label="Buscar conversas"
          placeholder="Buscar conversas"
          value={query}
          onChange={(e) => setQuery(e.target.value)}
          onKeyDown={(e) => {
            if (e.key === "Escape") setQuery("");
          }}
          className="text-field w-full bg-v-bg px-3 py-1.5 text-sm"
        />
      </div>

      <ul className="min-h-0 flex-1 overflow-y-auto px-2" aria-label="Conversas">
        {conversations.length === 0 && (
          <li className="py-6 text-center text-xs text-v-muted">Nenhuma conversa ainda.</li>
        )}
        {conversations.length > 0 && shown.length === 0 && (
          <li className="py-6 text-center text-xs text-v-muted">Nenhuma conversa encontrada.</li>
        )}
        {shown.map((c) => {
          const selected = c.id === selectedId;
          const isConfirming = confirming === c.id;
          return (
            <li
              key={c.id}
              className={`group mb-0.5 flex items-center rounded-lg transition ${
                selected ? "bg-v-surface1 text-v-ink" : "text-v-muted hover:bg-v-surface1/60 hover:text-v-ink"
              }`}
            >
              <button
                type="button"
                onClick={() => onSelect(c.id)}
                aria-current={selected ? "true" : undefined}
                className="min-w-0 flex-1 px-3 py-2 text-left"
              >
                <span className="block truncate text-sm">{c.title || UNTITLED}</span>
                <span className="block truncate text-[0.68rem] text-v-muted">
                  {c.model} · {relativeDate(c.updated_at)}
                </span>
              </button>
              {isConfirming ? (
                <button
                  type="button"
                  title="Confirmar exclusão"
                  onClick={() => confirmDelete(c.id)}
                  className="mr-1.5 shrink-0 rounded-md px-1.5 py-1 text-[0.68rem] font-medium text-v-danger transition hover:bg-v-danger/15"
                >
                  confirmar?
                </button>
              ) : (
                <button
                  type="button"
                  title="Apagar conversa"
                  aria-label="Apagar conversa"
                  onClick={() => askConfirm(c.id)}
                  className="mr-1.5 shrink-0 rounded-md px-1.5 py-1 text-xs text-v-muted opacity-0 transition group-hover:opacity-100 hover:text-v-danger focus-visible:opacity-100"
                >
                  <CloseIcon size={12} />
                </button>
              )}
            </li>
          );
        })}
      </ul>

      <footer className="border-t border-v-border px-4 py-3 text-xs">
        {policy && (
          <div className="mb-2 flex items-baseline justify-between gap-2">
            <span className="text-v-muted">Gasto do mês</span>
            <span className="font-medium" data-testid="month-spend">
              {formatUsd(policy.month_spend_usd)}
              {cap != null && <span className="text-v-muted"> / {formatUsdWhole(cap)}</span>}
            </span>
          </div>
        )}
        <div className="flex items-center justify-between gap-2">
          <span className="truncate text-v-muted" title={me?.email}>
            {userLine}
          </span>
          <button
            type="button"
            title="Configurações"
            aria-label="Configurações"
            onClick={onSettings}
            className="shrink-0 rounded-md px-1.5 py-0.5 text-v-muted transition hover:bg-v-surface1 hover:text-v-ink"
          >
            <SettingsIcon />
          </button>
        </div>
      </footer>
    </aside>
  );
}
