import { useEffect, useRef, useState, type KeyboardEvent } from "react";
import logo from "../../assets/velunor-logo.png";
import type { ConversationSummary, PolicyStatus, UserProfile } from "../../bindings";
import { relativeDate } from "../../format/relativeDate";
import { formatUsd, formatUsdWhole } from "../../format/money";
import { CloseIcon, SettingsIcon } from "../../components/icons";
import { titleMatches } from "./titleSearch";

/** How long a row waits for the second click of a delete. */
export const DELETE_CONFIRM_MS = 2500;

const UNTITLED = "Sem título";

// Keys that move the focus between the list's rows.
const ROW_KEYS: Record<string, (at: number, count: number) => number> = {
  ArrowDown: (at, count) => Math.min(at + 1, count - 1),
  ArrowUp: (at) => Math.max(at - 1, 0),
  Home: () => 0,
  End: (_, count) => count - 1,
};

/**
 * The conversation list of the chat view, with a search by title above it and the spending line
 * and the user at its foot. The list is one stop of the Tab key: the arrow keys (and Home, End)
 * move between its rows, and Tab goes from a row to its delete control and then out of the list.
 * Each new `focusList` number puts the focus on the search field above the list, from which the
 * down arrow goes on to the first row shown.
 */
export function ConversationSidebar({
  me,
  conversations,
  selectedId,
  policy,
  onNew,
  onSelect,
  onDelete,
  onSettings,
  focusList,
}: {
  me: UserProfile | null;
  conversations: ConversationSummary[];
  selectedId: number | null;
  policy: PolicyStatus | null;
  onNew: () => void;
  onSelect: (id: number) => void;
  onDelete: (id: number) => void;
  onSettings: () => void;
  focusList?: number;
}) {
  const [confirming, setConfirming] = useState<number | null>(null);
  const [query, setQuery] = useState("");
  const shown = conversations.filter((c) => titleMatches(c.title || UNTITLED, query));
  // The row that holds the list's Tab stop: the last one focused, else the open one, else the first.
  const [current, setCurrent] = useState<number | null>(null);
  const list = useRef<HTMLUListElement>(null);
  const panel = useRef<HTMLElement>(null);
  // One timer for the one confirming row: a new first click restarts it, so an older row's timer
  // can never cut a newer confirmation short.
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  useEffect(() => () => clearTimeout(timer.current), []);

  function askConfirm(id: number) {
    clearTimeout(timer.current);
    setConfirming(id);
    timer.current = setTimeout(() => setConfirming((current) => (current === id ? null : current)), DELETE_CONFIRM_MS);
  }

  function confirmDelete(id: number, row: HTMLElement | null) {
    clearTimeout(timer.current);
    setConfirming(null);
    // The row is going: a keyboard there moves on to the next row (else the one before, else the list).
    if (row?.contains(document.activeElement)) {
      const all = rows();
      const at = all.findIndex((open) => row.contains(open));
      (all[at + 1] ?? all[at - 1] ?? list.current)?.focus();
    }
    onDelete(id);
  }

  // Among the rows the search leaves shown.
  const has = (id: number | null) => shown.some((c) => c.id === id);
  const tabStop = has(current) ? current : has(selectedId) ? selectedId : (shown[0]?.id ?? null);

  const rows = () => [...(list.current?.querySelectorAll<HTMLElement>("[data-row-open]") ?? [])];

  useEffect(() => {
    if (!focusList) return;
    const search = panel.current?.querySelector<HTMLElement>("input[type=search]");
    (search ?? rows().find((row) => row.tabIndex === 0) ?? list.current)?.focus();
  }, [focusList]);

  function moveBetweenRows(event: KeyboardEvent) {
    const move = ROW_KEYS[event.key];
    if (!move) return;
    const all = rows();
    const row = (event.target as HTMLElement).closest("li");
    const at = all.findIndex((open) => open.closest("li") === row);
    if (at < 0) return;
    event.preventDefault();
    all[move(at, all.length)].focus();
  }

  const cap = policy?.policy?.monthly_spend_cap_usd;
  const userLine = me?.name || me?.email || "";

  return (
    <aside
      ref={panel}
      aria-label="Conversas"
      className="flex w-64 shrink-0 flex-col border-r border-v-border bg-v-surface2 print:hidden"
    >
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
            if (e.key !== "ArrowDown") return;
            // On into the rows it left shown.
            const first = rows()[0];
            if (!first) return;
            e.preventDefault();
            first.focus();
          }}
          className="text-field w-full bg-v-bg px-3 py-1.5 text-sm"
        />
      </div>

      <ul
        ref={list}
        role="list"
        tabIndex={-1}
        onKeyDown={moveBetweenRows}
        className="min-h-0 flex-1 overflow-y-auto px-2"
        aria-label="Conversas"
      >
        {conversations.length === 0 && (
          <li className="py-6 text-center text-xs text-v-muted">Nenhuma conversa ainda.</li>
        )}
        {conversations.length > 0 && shown.length === 0 && (
          <li className="py-6 text-center text-xs text-v-muted">Nenhuma conversa encontrada.</li>
        )}
        {shown.map((c) => {
          const selected = c.id === selectedId;
          const isConfirming = confirming === c.id;
          const tabIndex = c.id === tabStop ? 0 : -1;
          return (
            <li
              key={c.id}
              className={`group mb-0.5 flex items-center rounded-lg transition ${
                selected ? "bg-v-surface1 text-v-ink" : "text-v-muted hover:bg-v-surface1/60 hover:text-v-ink"
              }`}
            >
              <button
                type="button"
                data-row-open
                tabIndex={tabIndex}
                onFocus={() => setCurrent(c.id)}
                onClick={() => onSelect(c.id)}
                aria-current={selected ? "true" : undefined}
                className="min-w-0 flex-1 rounded-lg px-3 py-2 text-left focus-visible:-outline-offset-2"
              >
                <span className="block truncate text-sm">{c.title || UNTITLED}</span>
                <span className="block truncate text-[0.68rem] text-v-muted">
                  {c.model} · {relativeDate(c.updated_at)}
                </span>
              </button>
              {isConfirming ? (
                <button
                  type="button"
                  tabIndex={tabIndex}
                  title="Confirmar exclusão"
                  onClick={(e) => confirmDelete(c.id, e.currentTarget.closest("li"))}
                  className="mr-1.5 shrink-0 rounded-md px-1.5 py-1 text-[0.68rem] font-medium text-v-danger transition hover:bg-v-danger/15"
                >
                  confirmar?
                </button>
              ) : (
                <button
                  type="button"
                  tabIndex={tabIndex}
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
