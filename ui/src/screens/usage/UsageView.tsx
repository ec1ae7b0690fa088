import { useEffect, useState } from "react";
import { bindings, errorMessage, type UsageEntry, type UsagePage } from "../../bindings";
import { ErrorBox } from "../../components/ErrorBox";
import { PageFrame } from "../../components/PageFrame";
import { formatDateTime } from "../../format/dateTime";
import { formatInt } from "../../format/numbers";

/** Usage events asked for per page. */
export const USAGE_PAGE_SIZE = 50;

const COLUMNS = 7;

function StatusCell({ entry }: { entry: UsageEntry }) {
  const status = entry.upstream_status;
  const failed = status != null && status >= 400;
  return (
    <td>
      <span className={failed ? "text-v-danger" : "text-v-ok"}>{status ?? "—"}</span>
      {entry.stream && <span className="ml-1.5 text-[0.65rem] text-v-muted">stream</span>}
    </td>
  );
}

/** The audit trail of the account's calls, a page at a time, newest first. */
export function UsageView() {
  const [page, setPage] = useState<UsagePage | null>(null);
  const [offset, setOffset] = useState(0);
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState("");

  useEffect(() => {
    // Cleared when the offset moves on or the view is left: only the current page may land.
    let current = true;
    setLoading(true);
    bindings
      .usage(USAGE_PAGE_SIZE, offset)
      .then(
        (answer) => current && setPage(answer),
        (failure) => current && setError(errorMessage(failure)),
      )
      .finally(() => current && setLoading(false));
    return () => {
      current = false;
    };
  }, [offset]);

  const items = page?.items ?? [];
  const pages = page ? Math.max(1, Math.ceil(page.total / USAGE_PAGE_SIZE)) : 1;
  const currentPage = Math.floor(offset / USAGE_PAGE_SIZE) + 1;

  return (
    <PageFrame
      width="xl"
      title="Uso"
      subtitle="Cada chamada ao broker gera um evento auditável — sem conteúdo de prompt, só metadados."
    >
      <ErrorBox message={error} className="mt-4" />

      <div className="table-card mt-6">
        <table className="data-table">
          <thead>
            <tr>
              <th>Quando</th>
              <th>Modelo</th>
              <th>Provedor</th>
              <th className="num">Tokens in</th>
              <th className="num">Tokens out</th>
              <th className="num">Latência</th>
              <th>Status</th>
            </tr>
          </thead>
          <tbody>
            {items.length === 0 ? (
              <tr>
                <td colSpan={COLUMNS} className="empty-row">
                  {loading ? "carregando..." : "Nenhuma chamada ainda."}
                </td>
              </tr>
            ) : (
              items.map((entry) => (
                <tr key={entry.id}>
                  <td className="text-xs whitespace-nowrap text-v-muted">{formatDateTime(entry.created_at)}</td>
                  <td>{entry.model}</td>
                  <td className="text-v-muted">{entry.provider}</td>
                  <td className="num">{formatInt(entry.tokens_in)}</td>
                  <td className="num">{formatInt(entry.tokens_out)}</td>
                  <td className="num text-v-muted">{entry.latency_ms == null ? "—" : `${entry.latency_ms} ms`}</td>
                  <StatusCell entry={entry} />
                </tr>
              ))
            )}
          </tbody>
        </table>
      </div>

      {page && page.total > USAGE_PAGE_SIZE && (
        <nav aria-label="Páginas" className="mt-4 flex items-center justify-between text-sm text-v-muted">
          <span>
            {page.total} eventos · página {currentPage}/{pages}
          </span>
          <div className="flex gap-2">
            <button
              type="button"
              disabled={offset === 0}
              onClick={() => setOffset((at) => Math.max(0, at - USAGE_PAGE_SIZE))}
              className="btn-secondary px-3 py-1.5"
            >
              Anterior
            </button>
            <button
              type="button"
              disabled={currentPage >= pages}
              onClick={() => setOffset((at) => at + USAGE_PAGE_SIZE)}
              className="btn-secondary px-3 py-1.5"
            >
              Próxima
            </button>
          </div>
        </nav>
      )}
    </PageFrame>
  );
}
