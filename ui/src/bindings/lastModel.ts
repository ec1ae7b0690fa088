// The model of the conversation the main window created last, shared by both windows through the
// page's local storage.

export const LAST_MODEL_KEY = "velunor.lastModel";

/** The remembered model id, or "" when none is remembered or storage cannot be read. */
export function readLastModel(): string {
  try {
    return window.localStorage.getItem(LAST_MODEL_KEY) ?? "";
  } catch {
    return "";
  }
}

/** Remembers a model id; a storage that refuses the write is no reason to fail a send. */
export function writeLastModel(model: string): void {
  try {
    window.localStorage.setItem(LAST_MODEL_KEY, model);
  } catch {
    // nothing to do: the next start just falls back to the first model
  }
}
