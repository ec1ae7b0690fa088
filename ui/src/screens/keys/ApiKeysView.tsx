import { useCallback, useEffect, useRef, useState, type FormEvent } from "react";
import { bindings, errorMessage, copyText, type ApiKeyInfo, type CreatedKey } from "../../bindings";
import { CheckIcon, CloseIcon } from "../../components/icons";
import { ErrorBox } from "../../components/ErrorBox";
import { PageFrame } from "../../components/PageFrame";
import { useAlive } from "../../components/useAlive";
import { formatUsdFine, parseAmount } from "../../format/money";

const COPIED_MS = 1500;
const LABEL_MAX = 100;
const COLUMNS = 6;
export const INVALID_CAP = "Teto inválido (use um número ≥ 0 ou deixe vazio).";

type KeyId = ApiKeyInfo["id"];

/** The personal API keys: create one (shown once), copy it, revoke keys, set weekly caps. */
export function ApiKeysView() {
  const alive = useAlive();
  const [keys, setKeys] = useState<ApiKeyInfo[] | null>(null);
  const [label, setLabel] = useState("");
  const [creating, setCreating] = useState(false);
  const [created, setCreated] = useState<CreatedKey | null>(null);
  const [copied, setCopied] = useState(false);
  const [error, setError] = useState("");
  const [editing, setEditing] = useState<KeyId | null>(null);
  const [capText, setCapText] = useState("");
  // A second submit can come before the re-render that disables the button.
  const creatingRef = useRef(false);
  const capField = useRef<HTMLInputElement>(null);
  const copiedTimer = useRef<ReturnType<typeof setTimeout>>(undefined);
  useEffect(() => () => clearTimeout(copiedTimer.current), []);

  const list = useCallback(async () => {
    try {
      const answer = await bindings.listKeys();
      if (alive.current) setKeys(answer);
    } catch (failure) {
      if (alive.current) setError(errorMessage(failure));
    }
  }, [alive]);

  useEffect(() => {
    void list();
  }, [list]);

  async function create(event: FormEvent) {
    event.preventDefault();
    if (creatingRef.current) return;
    creatingRef.current = true;
    setError("");
    setCreating(true);
    try {
      const answer = await bindings.createKey(label.trim() || null);
      if (!alive.current) return;
      setCreated(answer);
      setCopied(false);
      setLabel("");
      await list();
    } catch (failure) {
      if (alive.current) setError(errorMessage(failure));
    } finally {
      creatingRef.current = false;
      if (alive.current) setCreating(false);
    }
  }

  async function copy() {
    if (!created) return;
    try {
      await copyText(created.key, { secret: true });
    } catch {
      return; // the button keeps reading "Copiar"
    }
    if (!alive.current) return;
    setCopied(true);
    clearTimeout(copiedTimer.current);
    copiedTimer.current = setTimeout(() => setCopied(false), COPIED_MS);
  }

  async function revoke(id: KeyId) {
    try {
      await bindings.revokeKey(id);
    } catch (failure) {
      if (alive.current) setError(errorMessage(failure));
      return;
    }
    if (alive.current) await list();
  }

  function startEditing(key: ApiKeyInfo) {
    setEditing(key.id);
    setCapText(key.weekly_spend_cap_usd == null ? "" : String(key.weekly_spend_cap_usd));
  }

  async function saveCap(event: FormEvent, id: KeyId) {
    event.preventDefault();
    const cap = parseAmount(capText, capField.current?.validity.badInput);
    if (cap === undefined) {
      setError(INVALID_CAP);
      return;
    }
    try {
      await bindings.setKeyWeeklyCap(id, cap);
    } catch (failure) {
      if (alive.current) setError(errorMessage(failure));
      return;
    }
    if (!alive.current) return;
    setEditing(null);
    await list();
  }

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
              data-testid="new-key"
              className="min-w-0 flex-1 rounded-lg border border-v-border bg-v-surface1 px-3 py-2 font-mono text-xs break-all"
            >
              {created.key}
            </code>
            <button type="button" onClick={() => void copy()} className="btn-primary px-3 py-1.5 text-xs">
              {copied ? "Copiado!" : "Copiar"}
            </button>
            <button
              type="button"
              onClick={() => setCreated(null)}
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
          onChange={(e) => setLabel(e.target.value)}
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
                      <form
                        noValidate
                        aria-label="Teto semanal"
                        onSubmit={(e) => void saveCap(e, key.id)}
                        onKeyDown={(e) => e.key === "Escape" && setEditing(null)}
                        className="flex items-center gap-1.5"
                      >
                        <span className="text-xs text-v-muted">US$</span>
                        <input
                          ref={capField}
                          type="number"
                          min={0}
                          step={0.01}
                          placeholder="sem teto"
                          aria-label="Teto semanal em dólares"
                          autoFocus
                          value={capText}
                          onChange={(e) => setCapText(e.target.value)}
                          className="text-field w-20 px-2 py-1"
                        />
                        <button
                          type="submit"
                          aria-label="Salvar teto"
                          title="Salvar teto"
                          className="btn-primary p-1.5"
                        >
                          <CheckIcon size={14} />
                        </button>
                        <button
                          type="button"
                          aria-label="Cancelar"
                          title="Cancelar"
                          onClick={() => setEditing(null)}
                          className="rounded-lg p-1.5 text-v-muted transition hover:text-v-ink"
                        >
                          <CloseIcon size={14} />
                        </button>
                      </form>
                    ) : (
                      <button
                        type="button"
                        title="Definir teto semanal do funcionário"
                        disabled={!key.is_active}
                        onClick={() => startEditing(key)}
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
                        onClick={() => void revoke(key.id)}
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
