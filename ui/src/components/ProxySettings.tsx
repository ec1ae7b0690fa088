import { useEffect, useState } from "react";
import { bindings, errorMessage, type ProxyChoice, type ProxyStatus } from "../bindings";
import { TextField } from "./TextField";

const MODES: readonly [ProxyChoice["mode"], string][] = [
  ["system", "Usar o proxy do sistema"],
  ["none", "Sem proxy"],
  ["manual", "Manual"],
];

/** What the line under the choice says of the proxy in force for the service's address. */
export function proxyInForce(via: string | null): string {
  if (via === null) return "";
  return via === "" ? "Conexão direta" : `Conectando via ${via}`;
}

/**
 * The proxy choice: the desktop's proxy (the default), none, or a manual address. Choosing the
 * desktop's or none saves at once; a manual address is saved with "Salvar" (or Enter), and a
 * malformed one is refused with the shell's message, leaving the saved choice as it was. Shows
 * which proxy is in force for the service's address.
 */
export function ProxySettings() {
  const [status, setStatus] = useState<ProxyStatus | null>(null);
  const [mode, setMode] = useState<ProxyChoice["mode"]>("system");
  const [address, setAddress] = useState("");
  const [message, setMessage] = useState("");

  const reload = () =>
    bindings.getProxy().then(
      (shown) => {
        setStatus(shown);
        setMode(shown.mode);
        setAddress(shown.address);
      },
      () => {},
    );
  useEffect(() => void reload(), []);

  async function save(choice: ProxyChoice) {
    setMessage("");
    try {
      await bindings.setProxy(choice);
      await reload();
    } catch (failure) {
      setMessage(errorMessage(failure));
    }
  }

  const saveManual = () => void save({ mode: "manual", address: address.trim() });

  function choose(next: ProxyChoice["mode"]) {
    setMode(next);
    if (next !== "manual") void save({ mode: next, address: "" });
  }

  return (
    <fieldset className="flex flex-col gap-1.5 text-sm">
      <legend className="field-label">Proxy</legend>
      {MODES.map(([value, label]) => (
        <label key={value} className="flex cursor-pointer items-center gap-2">
          <input
            type="radio"
            name="proxy-mode"
            value={value}
            checked={mode === value}
            onChange={() => choose(value)}
            className="accent-v-cyan"
          />
          {label}
        </label>
      ))}
      {mode === "manual" && (
        // No form of its own: the sign-in screen holds this inside its form.
        <TextField
          label="Endereço do proxy"
          value={address}
          placeholder="http://proxy.empresa:3128"
          onChange={(e) => setAddress(e.target.value)}
          onKeyDown={(e) => {
            if (e.key !== "Enter") return;
            e.preventDefault();
            saveManual();
          }}
          inputClassName="min-w-0 flex-1 bg-v-bg px-3 py-2"
          after={
            <button type="button" onClick={saveManual} className="btn-secondary px-3 py-2 text-sm">
              Salvar
            </button>
          }
        />
      )}
      <div role="status">
        {message ? (
          <p className="text-xs text-v-muted">{message}</p>
        ) : (
          status && <p className="text-xs text-v-muted">{proxyInForce(status.via)}</p>
        )}
      </div>
    </fieldset>
  );
}
