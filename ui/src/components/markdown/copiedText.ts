// C0 controls but tab, line feed and carriage return; DEL and the C1 controls; and the
// bidirectional embeddings, overrides and isolates, which make text read differently from how it
// runs.
function unsafe(code: number): boolean {
  if (code < 0x20) return code !== 0x09 && code !== 0x0a && code !== 0x0d;
  return (code >= 0x7f && code <= 0x9f) || (code >= 0x202a && code <= 0x202e) || (code >= 0x2066 && code <= 0x2069);
}

/**
 * The text of a code block as it goes to the clipboard: without the control characters an answer
 * could hide in it. Pasted into a terminal, an escape sequence such as "\x1b[201~" ends the
 * terminal's bracketed paste, and the lines after it run as commands.
 */
export function copiedText(text: string): string {
  let kept = "";
  for (const c of text) if (!unsafe(c.charCodeAt(0))) kept += c;
  return kept;
}
