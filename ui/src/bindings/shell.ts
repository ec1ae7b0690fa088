import { invoke } from "./bridge";

// The shell's built-in facilities that the page uses (granted to both windows).

/** Opens a URL in the user's default browser (or with the given program, which the application
 *  never passes). */
export function openUrl(url: string, program?: string): Promise<void> {
  return invoke<void>("plugin:opener|open_url", program === undefined ? { url } : { url, with: program });
}

/** Writes text to the system clipboard; resolves once the shell has written it. The clipboard's
 *  `label` is passed only when given (the application never gives one). */
export function copyText(text: string, options?: { label?: string }): Promise<void> {
  const args = options?.label === undefined ? { text } : { label: options.label, text };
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
