import { invoke } from "./bridge";

/**
 * Ends, when `signal` aborts, the shell's transfer started with `channel` (a streamed answer or
 * an upload). Gives the function that tells, once the call has settled, whether that stop ended
 * the transfer: false when nothing was asked, or when the transfer had ended by itself first
 * (the shell decides which came first, so one ending is ever reported). It also stops listening.
 */
export function stopOnAbort(signal: AbortSignal | undefined, channel: unknown): () => Promise<boolean> {
  let stopped: Promise<boolean> | null = null;
  const stop = () => {
    stopped = invoke<boolean>("stop_transfer", { channel }).then(
      (ended) => ended === true,
      () => false,
    );
  };
  signal?.addEventListener("abort", stop, { once: true });
  return () => {
    signal?.removeEventListener("abort", stop);
    return stopped ?? Promise.resolve(false);
  };
}
