import { useEffect, useRef, type FormEvent } from "react";
import { ErrorBox } from "../../components/ErrorBox";
import { PageFrame } from "../../components/PageFrame";
import { useStore } from "../../components/store";
import { formatUsdFine } from "../../format/money";
import { ApiKeysStore } from "./apiKeysStore";
import { CapEditor } from "./CapEditor";
import { useSecretCopy } from "./useSecretCopy";

const LABEL_MAX = 100;
const COLUMNS = 6;

/** The personal API keys: create one (shown once), copy it, revoke keys, set weekly caps. The
 *  state and its rules live in `ApiKeysStore`. The new key is copied as a secret whichever way
 *  it is copied: the button, or a selection copied with the keyboard or the context menu. */
export function ApiKeysView() {
  const [state, store] = useStore(() => new ApiKeysStore());
  useEffect(() => {
    void store.list();
    return store.dispose;
  }, [store]);
  const newKey = useRef<HTMLElement>(null);
  useSecretCopy(newKey, store.copy);

  function create(event: FormEvent) {
    event.preventDefault();
    void store.create();
  }

  const { keys, label, creating, created, copied, error, editing, capText } = state;
  return (
    <PageFrame
      width="lg"
      title="API Keys"
      subtitle={
        <>
          Chaves pro seu cliente OpenAI-compatible. Use no header{" "}
          <code className="font-mono text-v-cyan-light">Authorization: Bearer &lt;chave&gt;</code>.
        </>
      }
    >
      {created && (
        <section
          aria-label="Chave criada"
          className="mt-5 rounded-xl border border-v-cyan/30 bg-v-cyan/5 p-4"
        >
          <h2 className="text-xs font-semibold tracking-wider text-v-cyan-light uppercase">
            Chave criada — copie agora
          </h2>
          <div className="mt-3 flex items-center gap-2">
            <code
              ref={newKey}
              data-testid="new-key"
              className="min-w-0 flex-1 rounded-lg border border-v-border bg-v-surface1 px-3 py-2 font-mono text-xs break-all"
            >
              {created.key}
            </code>
            <button type="button" onClick={() => void store.copy()} className="btn-primary px-3 py-1.5 text-xs">
              {copied ? "Copiado!" : "Copiar"}
            </button>
            <button
              type="button"
              onClick={store.dismissCreated}
              className="rounded-lg border border-v-border px-3 py-1.5 text-xs text-v-muted transition hover:text-v-ink"
            >
              Ok
            </button>
          </div>
          <p className="mt-2 text-xs text-v-muted">
            Essa é a única vez que a chave aparece. Depois só o prefixo fica visível.
          </p>
        </section>
      )}

      <form onSubmit={create} className="mt-5 flex gap-2">
        <input
          aria-label="Rótulo da chave"
          maxLength={LABEL_MAX}
          placeholder="Rótulo (opcional) — ex: produção, chatbot..."
          value={label}
          onChange={(e) => store.setLabel(e.target.value)}
          className="text-field min-w-0 flex-1 px-3 py-2"
        />
        <button type="submit" disabled={creating} className="btn-primary px-4 py-2 text-sm">
          {creating ? "Criando..." : "Gerar chave"}
        </button>
      </form>

      <ErrorBox message={error} className="mt-3" />

      <div className="table-card mt-6">
        <table className="data-table">
          <thead>
            <tr>
              <th>Rótulo</th>
              <th>Prefixo</th>
              <th>Status</th>
              <th>Teto semanal</th>
              <th className="num">Gasto/sem.</th>
              <th>
                <span className="sr-only">Ações</span>
              </th>
            </tr>
          </thead>
          <tbody>
            {!keys || keys.length === 0 ? (
              <tr>
                <td colSpan={COLUMNS} className="empty-row">
                  {keys ? "Você ainda não tem chaves." : "carregando..."}
                </td>
              </tr>
            ) : (
              keys.map((key) => (
                <tr key={key.id}>
                  <td>{key.label ? key.label : <span className="text-v-muted">—</span>}</td>
                  <td className="font-mono text-xs">{key.key_prefix}...</td>
                  <td>
                    {key.is_active ? (
                      <span className="rounded-full bg-v-ok/15 px-2 py-0.5 text-xs text-v-ok">ativa</span>
                    ) : (
                      <span className="rounded-full bg-v-surface1 px-2 py-0.5 text-xs text-v-muted">revogada</span>
                    )}
                  </td>
                  <td>
                    {editing === key.id ? (
                      <CapEditor
                        text={capText}
                        onChange={store.setCapText}
                        onSave={(unreadable) => void store.saveCap(unreadable)}
                        onCancel={store.stopEditing}
                      />
                    ) : (
                      <button
                        type="button"
                        title="Definir teto semanal do funcionário"
                        disabled={!key.is_active}
                        onClick={() => store.startEditing(key)}
                        className="text-sm tabular-nums transition hover:text-v-cyan-light disabled:opacity-40 disabled:hover:text-inherit"
                      >
                        {key.weekly_spend_cap_usd == null ? "definir" : formatUsdFine(key.weekly_spend_cap_usd)}
                      </button>
                    )}
                  </td>
                  <td className="num text-xs text-v-muted">{formatUsdFine(key.week_spend_usd)}</td>
                  <td className="text-right">
                    {key.is_active && (
                      <button
                        type="button"
                        onClick={() => void store.revoke(key.id)}
                        className="text-xs text-v-danger hover:underline"
                      >
                        revogar
                      </button>
                    )}
                  </td>
                </tr>
              ))
            )}
          </tbody>
        </table>
      </div>
    </PageFrame>
  );
}
