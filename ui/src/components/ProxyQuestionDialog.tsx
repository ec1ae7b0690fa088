import { useEffect, useRef, useState, type FormEvent } from "react";
import { bindings, onProxyQuestion, type ProxyQuestion } from "../bindings";
import { ModalDialog } from "./ModalDialog";
import { TextField } from "./TextField";
import { useShellEvent } from "./useShellEvent";

/**
 * A proxy's question for a user name and password, in whichever window the shell asks it: the
 * requests that met the proxy's refusal wait until it is answered. "Entrar" sends them again
 * with what was typed, "Cancelar" (or Escape) ends them with the proxy's error. A question the
 * proxy asks again after refusing what it was sent says so, with the user name kept. A question
 * asked before the page listened (a page loaded again) is picked up when it mounts.
 */
export function ProxyQuestionDialog() {
  const [question, setQuestion] = useState<ProxyQuestion | null>(null);
  const [lastUser, setLastUser] = useState("");
  // Questions are numbered: one settled here, or older than the one shown, never comes back.
  const settled = useRef(0);
  const offer = (next: ProxyQuestion | null) => {
    if (!next || next.question <= settled.current) return;
    setQuestion((shown) => (shown && shown.question >= next.question ? shown : next));
  };

  useShellEvent(onProxyQuestion, offer);
  useEffect(() => {
    bindings.proxyQuestion().then(offer, () => {});
  }, []);

  if (!question) return null;
  const settle = (username: string | null) => {
    settled.current = Math.max(settled.current, question.question);
    if (username !== null) setLastUser(username);
    setQuestion(null);
  };
  return (
    <ProxyCredentialsForm
      key={question.question}
      question={question}
      initialUser={lastUser}
      onEnter={(username, password) => {
        settle(username);
        void bindings.answerProxyQuestion(question.question, username, password).catch(() => {});
      }}
      onCancel={() => {
        settle(null);
        void bindings.cancelProxyQuestion(question.question).catch(() => {});
      }}
    />
  );
}

function ProxyCredentialsForm({
  question,
  initialUser,
  onEnter,
  onCancel,
}: {
  question: ProxyQuestion;
  initialUser: string;
  onEnter: (username: string, password: string) => void;
  onCancel: () => void;
}) {
  const [username, setUsername] = useState(initialUser);
  const [password, setPassword] = useState("");

  function submit(e: FormEvent) {
    e.preventDefault();
    onEnter(username, password);
  }

  return (
    <ModalDialog
      labelledBy="proxy-auth-title"
      describedBy="proxy-auth-text"
      onEscape={onCancel}
      className="w-[24rem] max-w-[92vw] rounded-2xl border border-v-border bg-v-surface2 p-5"
    >
      <form onSubmit={submit} className="flex flex-col gap-3">
        <h2 id="proxy-auth-title" className="text-base font-semibold">
          O proxy pede usuário e senha
        </h2>
        <p id="proxy-auth-text" className="text-sm text-v-muted">
          Informe o usuário e a senha do proxy <span className="text-v-ink">{question.proxy}</span>.
        </p>
        {question.refused && (
          <p role="alert" className="error-box">
            O proxy recusou o usuário e a senha. Tente de novo.
          </p>
        )}
        <TextField
          label="Usuário"
          value={username}
          autoComplete="username"
          onChange={(e) => setUsername(e.target.value)}
          data-autofocus={!initialUser || undefined}
        />
        <TextField
          label="Senha"
          type="password"
          value={password}
          autoComplete="current-password"
          onChange={(e) => setPassword(e.target.value)}
          data-autofocus={initialUser ? true : undefined}
        />
        <div className="mt-1 flex justify-end gap-2">
          <button type="button" onClick={onCancel} className="btn-secondary px-4 py-2 text-sm">
            Cancelar
          </button>
          <button type="submit" className="btn-primary px-4 py-2 text-sm">
            Entrar
          </button>
        </div>
      </form>
    </ModalDialog>
  );
}
