// The one module that touches the runtime the shell injects at document start. Everything else
// reaches the shell through the typed functions of bindings/.

/** Stops a listener. */
export type Unlisten = () => void;

interface RuntimeChannel<T> {
  onmessage: (message: T) => void;
}

interface VelunorRuntime {
  readonly label: string;
  invoke(cmd: string, args?: Record<string, unknown>): Promise<unknown>;
  Channel: new <T>(onmessage?: (message: T) => void) => RuntimeChannel<T>;
  listen<T>(event: string, handler: (e: { event: string; payload: T }) => void): Promise<Unlisten>;
  emit(event: string, payload?: unknown): Promise<void>;
  emitTo(target: string, event: string, payload?: unknown): Promise<void>;
}

declare global {
  interface Window {
    __VELUNOR__?: VelunorRuntime;
  }
}

/** What a call rejects with when the page runs outside the shell (a plain browser, a test without
 *  the fake): a plain message, like the shell's own refusals. */
export const NO_BRIDGE = "O Velunor Desktop não está disponível nesta janela.";

// Read at every call rather than once at load: the runtime may be replaced (tests install a fresh
// fake for each case).
function runtime(): VelunorRuntime | undefined {
  return window.__VELUNOR__;
}

/** The label of the window the page runs in; "main" when it cannot be told. */
export function windowLabel(): string {
  return runtime()?.label ?? "main";
}

/** Invokes a shell command with its argument object (an empty object when it takes none).
 *  Resolves with the command's JSON value; rejects with its JSON error value, unchanged. */
export function invoke<T>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  const r = runtime();
  if (!r) return Promise.reject(NO_BRIDGE);
  return r.invoke(cmd, args) as Promise<T>;
}

/** A channel to pass as a command argument; the shell's messages reach `onMessage` in order. */
export function createChannel<T>(onMessage: (message: T) => void): unknown {
  const r = runtime();
  if (!r) throw NO_BRIDGE;
  return new r.Channel<T>(onMessage);
}

/** Listens for a shell or page event; the handler receives the event's payload. */
export function listen<T>(event: string, handler: (payload: T) => void): Promise<Unlisten> {
  const r = runtime();
  if (!r) return Promise.reject(NO_BRIDGE);
  return r.listen<T>(event, (e) => handler(e.payload));
}

/** Sends an event to the page of the window with the given label. */
export function emitTo(target: string, event: string, payload?: unknown): Promise<void> {
  const r = runtime();
  if (!r) return Promise.reject(NO_BRIDGE);
  return r.emitTo(target, event, payload);
}
