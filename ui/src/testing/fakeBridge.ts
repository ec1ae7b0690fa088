import { act } from "@testing-library/react";

// A stand-in for the runtime the shell injects: records every call with its arguments, answers
// from a script, hands out the channels the page creates and delivers events to the page's
// listeners. A command with no script rejects (as the real bridge refuses an unknown command), so
// a test notices a call it did not expect to matter.

export interface Call {
  cmd: string;
  args: Record<string, unknown>;
}

type Answer = (args: Record<string, unknown>) => unknown;

export interface Deferred<T = unknown> {
  resolve(value?: T): Promise<void>;
  reject(error: unknown): Promise<void>;
}

export class FakeChannel<T = unknown> {
  constructor(public onmessage: (message: T) => void = () => {}) {
    FakeChannel.created.push(this as FakeChannel<unknown>);
  }
  static created: FakeChannel<unknown>[] = [];
}

export class FakeBridge {
  readonly calls: Call[] = [];
  readonly emitted: { target: string | null; event: string; payload: unknown }[] = [];
  private readonly standing = new Map<string, Answer>();
  private readonly once = new Map<string, Answer[]>();
  private readonly listeners = new Map<string, Set<(e: { event: string; payload: unknown }) => void>>();

  constructor(readonly label = "main") {}

  /** Every later call of `cmd` resolves with `value` (or what `value(args)` returns). */
  answer(cmd: string, value: unknown): this {
    this.standing.set(cmd, typeof value === "function" ? (value as Answer) : () => value);
    return this;
  }

  /** Every later call of `cmd` rejects with `error`. */
  fail(cmd: string, error: unknown): this {
    this.standing.set(cmd, () => {
      throw error;
    });
    return this;
  }

  /** The next call of `cmd` not yet held waits until the test settles it; calls beyond the held
   *  ones follow the standing answer. */
  hold<T = unknown>(cmd: string): Deferred<T> {
    let settle!: { resolve: (v: unknown) => void; reject: (e: unknown) => void };
    const pending = new Promise((resolve, reject) => (settle = { resolve, reject }));
    this.once.set(cmd, [...(this.once.get(cmd) ?? []), () => pending]);
    return {
      resolve: (value) => act(async () => settle.resolve(value)),
      reject: (error) => act(async () => settle.reject(error)),
    };
  }

  /** The argument objects of every call of `cmd`, in order. */
  argsOf(cmd: string): Record<string, unknown>[] {
    return this.calls.filter((c) => c.cmd === cmd).map((c) => c.args);
  }

  /** The paths of every generic request (`api_get`, `api_post` …) made with `cmd`. */
  pathsOf(cmd: string): unknown[] {
    return this.argsOf(cmd).map((a) => a.path);
  }

  listenerCount(event: string): number {
    return this.listeners.get(event)?.size ?? 0;
  }

  /** Delivers an event from the shell (or another window) to this page's listeners. */
  async deliver(event: string, payload?: unknown): Promise<void> {
    await act(async () => {
      for (const handler of [...(this.listeners.get(event) ?? [])]) handler({ event, payload });
    });
  }

  /** The runtime object the page sees as window.__VELUNOR__. */
  runtime() {
    return {
      label: this.label,
      invoke: (cmd: string, args: Record<string, unknown> = {}): Promise<unknown> => {
        this.calls.push({ cmd, args });
        const answer = this.once.get(cmd)?.shift() ?? this.standing.get(cmd);
        if (!answer) return Promise.reject(`comando sem resposta no teste: ${cmd}`);
        try {
          return Promise.resolve(answer(args));
        } catch (error) {
          return Promise.reject(error);
        }
      },
      Channel: FakeChannel,
      listen: (event: string, handler: (e: { event: string; payload: unknown }) => void) => {
        const set = this.listeners.get(event) ?? new Set();
        set.add(handler);
        this.listeners.set(event, set);
        return Promise.resolve(() => {
          set.delete(handler);
        });
      },
      emit: (event: string, payload?: unknown) => {
        this.emitted.push({ target: null, event, payload });
        return Promise.resolve();
      },
      emitTo: (target: string, event: string, payload?: unknown) => {
        this.emitted.push({ target, event, payload });
        return Promise.resolve();
      },
    };
  }
}

/** Installs a fresh fake as window.__VELUNOR__ (removed again after each test by the setup). */
export function installFakeBridge(label = "main"): FakeBridge {
  const bridge = new FakeBridge(label);
  FakeChannel.created = [];
  (window as unknown as { __VELUNOR__: unknown }).__VELUNOR__ = bridge.runtime();
  return bridge;
}

export function removeFakeBridge(): void {
  delete (window as unknown as { __VELUNOR__?: unknown }).__VELUNOR__;
}
