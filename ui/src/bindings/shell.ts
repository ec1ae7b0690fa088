import { invoke } from "./bridge";

// The shell's built-in facilities that the page uses (granted to both windows).

/** Opens a URL in the user's default browser (or with the given program, which the application
 *  never passes). */
export function openUrl(url: string, program?: string): Promise<void> {
  return invoke<void>("plugin:opener|open_url", program === undefined ? { url } : { url, with: program });
}

/** Writes text to the system clipboard; resolves once the shell has written it. The clipboard's
 *  `label` is passed only when given (the application never gives one). A `secret` (a new API
 *  key) is kept out of clipboard histories and taken off the clipboard after a while. */
export function copyText(text: string, options?: { label?: string; secret?: boolean }): Promise<void> {
  const args: { label?: string; text: string; secret?: true } = { text };
  if (options?.label !== undefined) args.label = options.label;
  if (options?.secret) args.secret = true;
  return invoke<void>("plugin:clipboard-manager|write_text", args);
}

export function isAutostartEnabled(): Promise<boolean> {
  return invoke<boolean>("plugin:autostart|is_enabled");
}

export function enableAutostart(): Promise<void> {
  return invoke<void>("plugin:autostart|enable");
}

export function disableAutostart(): Promise<void> {
  return invoke<void>("plugin:autostart|disable");
}

/** Resizes the current window, in logical pixels. */
export function setWindowSize(width: number, height: number): Promise<void> {
  return invoke<void>("plugin:window|set_size", { width, height });
}
