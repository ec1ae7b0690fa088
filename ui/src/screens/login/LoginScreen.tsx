import { useEffect, useRef, useState, type FormEvent } from "react";
import logo from "../../assets/velunor-logo.png";
import {
  bindings,
  DEFAULT_BASE,
  errorMessage,
  isVerifyEmail,
  openUrl,
  WEBSITE_URL,
  type UserProfile,
} from "../../bindings";
import { ErrorBox } from "../../components/ErrorBox";
import { useFirstPaintMark } from "../../components/firstPaint";
import { TextField } from "../../components/TextField";
import { ProxySettings } from "../../components/ProxySettings";

/** The main window's sign-in form. Hands the signed-in user to `onLoggedIn`. */
export function LoginScreen({ onLoggedIn }: { onLoggedIn: (user: UserProfile) => void }) {
  const [email, setEmail] = useState("");
  const [password, setPassword] = useState("");
  const [address, setAddress] = useState(DEFAULT_BASE);
  const [advancedOpen, setAdvancedOpen] = useState(false);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState("");
  const [firstAccess, setFirstAccess] = useState(false);
  useFirstPaintMark("velunor:login-painted");
  // Refs, not state: a second submit can arrive before the first one's re-render, and the address
  // the shell uses must be read as of the moment of comparison.
  const busyRef = useRef(false);
  const knownAddress = useRef("");

  useEffect(() => {
    let alive = true;
    bindings.sessionStatus().then(
      (status) => {
        if (!alive) return;
        setAddress(status.base);
        knownAddress.current = status.base;
      },
      () => {},
    );
    return () => {
      alive = false;
    };
  }, []);

  async function submit(event: FormEvent) {
    event.preventDefault();
    if (busyRef.current) return;
    busyRef.current = true;
    setBusy(true);
    setError("");
    setFirstAccess(false);
    try {
      const wanted = address.trim();
      if (wanted !== knownAddress.current) {
        await bindings.setBase(wanted);
        knownAddress.current = wanted;
      }
      const result = await bindings.login(email.trim(), password);
      if (isVerifyEmail(result)) setFirstAccess(true);
      else onLoggedIn(result as UserProfile);
    } catch (failure) {
      setError(errorMessage(failure));
    } finally {
      busyRef.current = false;
      setBusy(false);
    }
  }

  return (
    <div className="flex h-full items-center justify-center overflow-y-auto bg-v-bg">
      <form onSubmit={submit} className="flex w-[22.5rem] max-w-[90%] flex-col gap-4">
        <div className="mb-2 flex flex-col items-center gap-3">
          <img src={logo} alt="Velunor" draggable={false} className="h-12 w-auto" />
          <p className="text-center text-sm text-v-muted">Inteligência artificial em reais, com nota fiscal.</p>
        </div>

        <TextField
          label="E-mail"
          type="email"
          required
          autoFocus
          autoComplete="username"
          value={email}
          onChange={(e) => setEmail(e.target.value)}
        />

        <TextField
          label="Senha"
          type="password"
          required
          autoComplete="current-password"
          value={password}
          onChange={(e) => setPassword(e.target.value)}
        />

        {advancedOpen ? (
          <>
            {/* Focused as it replaces the button that showed it, which had the focus. */}
            <TextField
              label="URL da API"
              type="url"
              autoFocus
              value={address}
              onChange={(e) => setAddress(e.target.value)}
            />
            <ProxySettings />
          </>
        ) : (
          <button
            type="button"
            onClick={() => setAdvancedOpen(true)}
            className="self-start text-xs text-v-muted transition hover:text-v-ink"
          >
            Configurações avançadas
          </button>
        )}

        <ErrorBox message={error} />

        {firstAccess && (
          <div role="alert" className="notice-box border-v-cyan/40 bg-v-cyan/10 px-3 py-2 text-sm">
            <p>
              Primeiro acesso detectado. Conclua a verificação e a criação da sua senha pelo site da Velunor e depois
              volte aqui.
            </p>
            <button
              type="button"
              onClick={() => void openUrl(WEBSITE_URL).catch(() => {})}
              className="mt-2 text-v-cyan-light underline"
            >
              Abrir o site
            </button>
          </div>
        )}

        <button type="submit" disabled={busy} className="btn-primary w-full py-2.5 text-sm">
          {busy ? "Entrando..." : "Entrar"}
        </button>
      </form>
    </div>
  );
}
