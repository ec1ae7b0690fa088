import type { DisplayMessage } from "./displayMessage";

/**
 * The open conversation: its messages, the error banner and the model picker. Sending, streaming
 * and attachments join it later; until then answers show as plain text.
 */
export function ConversationView({
  messages,
  models,
  model,
  modelLocked,
  onModelChange,
  error,
}: {
  messages: DisplayMessage[];
  models: string[];
  model: string;
  modelLocked: boolean;
  onModelChange: (model: string) => void;
  error: string;
}) {
  return (
    <section className="flex min-w-0 flex-1 flex-col bg-v-bg" aria-label="Conversa">
      <div className="min-h-0 flex-1 overflow-y-auto px-6 py-5">
        {messages.length === 0 ? (
          <div className="flex h-full flex-col items-center justify-center text-center">
            <p className="text-2xl font-semibold">
              Como posso ajudar<span className="text-v-cyan">?</span>
            </p>
            <p className="mt-2 max-w-sm text-sm text-v-muted">
              Escolha o modelo abaixo, pergunte qualquer coisa ou arraste um arquivo pra cá.
            </p>
          </div>
        ) : (
          <ol className="mx-auto flex max-w-3xl flex-col gap-5">
            {messages.map((m, i) =>
              m.role === "user" ? (
                <li
                  key={i}
                  className="max-w-[80%] self-end rounded-2xl rounded-br-md bg-v-surface1 px-4 py-2.5 text-[0.95rem] whitespace-pre-wrap"
                >
                  {m.content}
                </li>
              ) : (
                <li key={i} className="prose-v whitespace-pre-wrap">
                  {m.content}
                </li>
              ),
            )}
          </ol>
        )}
      </div>
      <div className="border-t border-v-border px-6 py-4">
        <div className="mx-auto max-w-3xl">
          {error && (
            <div role="alert" className="error-box mb-2">
              {error}
            </div>
          )}
          <div className="flex items-center justify-between text-xs text-v-muted">
            <select
              aria-label="Modelo"
              value={model}
              disabled={modelLocked}
              title={modelLocked ? "O modelo é fixo por conversa" : "Modelo da nova conversa"}
              onChange={(e) => onModelChange(e.target.value)}
              className="rounded-md bg-transparent py-0.5 outline-none disabled:opacity-60"
            >
              {models.length === 0 ? (
                <option value="">carregando...</option>
              ) : (
                models.map((id) => (
                  <option key={id} value={id} className="bg-v-surface2">
                    {id}
                  </option>
                ))
              )}
            </select>
            <span>Arraste arquivos pra anexar</span>
          </div>
        </div>
      </div>
    </section>
  );
}
