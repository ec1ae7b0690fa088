/**
 * What the Markdown renderer is given at most. An answer is checked against these limits before
 * anything parses it; past any of them it shows as plain text. Without them a few kilobytes of
 * answer were enough to freeze both windows (they share one web process) for more than a minute
 * and to blank the main one: `">"` × 20,000 opens 20,000 nested block quotes and overflows the
 * renderer's stack, and a table of 1,000 header columns over 1,000 short rows becomes a million
 * cells, because every row is padded to the header's width.
 *
 * Each measure is an upper bound on what the parser would build, found in one pass over the
 * text without parsing it, so the check itself costs next to nothing and never recurses.
 */
export const MARKDOWN_LIMITS = {
  /** Characters. Rendering costs roughly the same per character whatever the text. */
  length: 100_000,
  /** Block quotes and list items open on one line, counting those it continues. */
  depth: 32,
  /** Table cells, counted as every table's header width times its rows. */
  tableCells: 5_000,
  /**
   * Inline work: over each stretch of lines between blank lines, the characters that can open
   * or close emphasis, links, strikethrough, code spans and inline HTML, and the punctuation of
   * bare web addresses, times the stretch's length. The
   * parser pairs those delimiters by looking back through the stretch, which costs up to that
   * product; this also bounds how deeply inline elements can nest.
   */
  inlineWork: 4_000_000,
} as const;

export type MarkdownLimit = keyof typeof MARKDOWN_LIMITS;

const isBlank = (c: string) => c === " " || c === "\t";
const isDigit = (c: string) => c >= "0" && c <= "9";
const isAlnum = (c: string | undefined) =>
  c !== undefined && ((c >= "a" && c <= "z") || (c >= "A" && c <= "Z") || (c >= "0" && c <= "9"));

/** The first limit `text` is past, or null when it may be rendered as Markdown. Linear. */
export function markdownPastLimit(text: string): MarkdownLimit | null {
  return new GrowingLimitCheck().check(text);
}

/**
 * `markdownPastLimit` for a text that grows, such as an answer streaming in: each check reads
 * only the lines that came since the last whole line the one before read, so checking at every
 * piece costs what one check of the whole answer does. A text that does not extend the last one
 * is read from its start.
 */
export class GrowingLimitCheck {
  private text = "";
  private result: MarkdownLimit | null = null;
  // The state after the last whole line read: lines before `at` never change as the text grows.
  private scan = new LimitScan();

  check(text: string): MarkdownLimit | null {
    if (text === this.text) return this.result;
    if (!text.startsWith(this.text.slice(0, this.scan.at))) this.scan = new LimitScan();
    this.text = text;
    if (text.length > MARKDOWN_LIMITS.length) return (this.result = "length");
    if (this.scan.readWholeLines(text)) return (this.result = "depth");
    // The line still being written is read on a copy, to be read again once it is whole.
    const rest = this.scan.copy();
    if (rest.readLine(text)) return (this.result = "depth");
    return (this.result = rest.end());
  }
}

/** One pass over a text's lines, which may stop after any whole line and go on from there. */
class LimitScan {
  /** Where the next line to read starts. */
  at = 0;
  /** A line read was nested past the depth limit: no text that holds it may be rendered. */
  private deep = false;
  private cells = 0;
  private inlineWork = 0;
  // The stretch of non-blank lines under way: its length, its delimiters, the delimiter-like
  // rows it has seen (each the start of a possible table) and how many lines it holds.
  private stretchLength = 0;
  private stretchDelimiters = 0;
  private stretchLines = 0;
  private tables: { width: number; headerLine: number }[] = [];
  // A fenced code block opened at the very start of a line: no container can hold such a line
  // and it interrupts whatever block came before, so up to its closing fence every line is code
  // whatever it holds. Fences inside containers are not followed, and none is while an HTML
  // block might be open (it would swallow the fence line).
  private fence: { char: string; length: number } | null = null;
  private stretchHasTag = false;
  private longHtmlSeen = false;

  copy(): LimitScan {
    const copy = Object.assign(new LimitScan(), this);
    copy.tables = [...this.tables];
    return copy;
  }

  /** Reads every line of `text` from `at` whose end is known: a carriage return at the very end
   *  may still be followed by the line feed that belongs to it. True when a line is too deep. */
  readWholeLines(text: string): boolean {
    while (!this.deep) {
      const [end, next] = lineAt(text, this.at);
      if (next === text.length && (end === next || text[end] === "\r")) return false;
      this.readLine(text);
    }
    return true;
  }

  /** Reads the line at `at` and moves past it. True when it is too deep. */
  readLine(text: string): boolean {
    const start = this.at;
    if (start >= text.length) return false;
    const [end, next] = lineAt(text, start);
    this.at = next;
    if (this.fence !== null) {
      if (closesFence(text, start, end, this.fence)) this.fence = null;
    } else if (isBlankLine(text, start, end)) {
      this.endStretch();
      this.stretchHasTag = false;
    } else {
      const opened = this.stretchHasTag || this.longHtmlSeen ? null : topLevelFence(text, start, end);
      if (opened !== null) {
        this.endStretch();
        this.fence = opened;
      } else {
        if (lineDepth(text, start, end) > MARKDOWN_LIMITS.depth) return (this.deep = true);
        const width = delimiterRowWidth(text, start, end);
        if (width > 0 && this.stretchLines > 0) this.tables.push({ width, headerLine: this.stretchLines - 1 });
        this.stretchDelimiters += inlineDelimiters(text, start, end);
        this.stretchLength += next - start;
        this.stretchLines += 1;
        const line = text.slice(start, end);
        if (line.includes("<")) {
          this.stretchHasTag = true;
          // Comments, processing instructions, declarations and raw-text elements run past
          // blank lines, to their own end marker.
          this.longHtmlSeen ||= /<[!?]|<(script|pre|style|textarea)/i.test(line);
        }
      }
    }
    return false;
  }

  /** The first of the counted limits the text read is past, the stretch under way ended. */
  end(): MarkdownLimit | null {
    this.endStretch();
    if (this.cells > MARKDOWN_LIMITS.tableCells) return "tableCells";
    if (this.inlineWork > MARKDOWN_LIMITS.inlineWork) return "inlineWork";
    return null;
  }

  private endStretch() {
    this.inlineWork += this.stretchLength * this.stretchDelimiters;
    // Rows run from the header to the stretch's end at most (a blank line ends a table); the
    // delimiter row is no row.
    for (const table of this.tables) this.cells += table.width * (this.stretchLines - table.headerLine - 1);
    this.stretchLength = this.stretchDelimiters = this.stretchLines = 0;
    this.tables = [];
  }
}

/** The line starting at `start`: where its text ends and where the next line begins. A line
 *  ends at a line feed, a carriage return, or both, as the parser counts them. */
function lineAt(text: string, start: number): [number, number] {
  for (let i = start; i < text.length; i++) {
    const c = text[i];
    if (c === "\n") return [i, i + 1];
    if (c === "\r") return [i, text[i + 1] === "\n" ? i + 2 : i + 1];
  }
  return [text.length, text.length];
}

function isBlankLine(text: string, start: number, end: number): boolean {
  for (let i = start; i < end; i++) if (!isBlank(text[i])) return false;
  return true;
}

/** A fence (three or more backticks or tildes) in the line's first column; a backtick fence
 *  cannot hold a backtick after it. */
function topLevelFence(text: string, start: number, end: number): { char: string; length: number } | null {
  const i = start;
  const char = text[i];
  if (char !== "`" && char !== "~") return null;
  let j = i;
  while (j < end && text[j] === char) j++;
  if (j - i < 3) return null;
  if (char === "`" && text.slice(j, end).includes("`")) return null;
  return { char, length: j - i };
}

function closesFence(text: string, start: number, end: number, fence: { char: string; length: number }): boolean {
  let i = start;
  while (i < end && i - start < 3 && text[i] === " ") i++;
  let j = i;
  while (j < end && text[j] === fence.char) j++;
  if (j - i < fence.length) return false;
  for (; j < end; j++) if (!isBlank(text[j])) return false;
  return true;
}

/**
 * How many block containers the line may sit in: the block quote, list and footnote definition
 * markers that begin it, plus half its columns of indentation besides the one space each marker takes (a list item
 * continued by indentation takes at least two columns). A line without any marker opens no container, so it counts nothing: deep
 * indentation alone is code or a continuation.
 */
function lineDepth(text: string, start: number, end: number): number {
  let markers = 0;
  let indent = 0;
  let column = 0;
  // The first position from which the rest of the line is known not to be a thematic break.
  let notBreakBefore = -1;
  let i = start;
  while (i < end) {
    const c = text[i];
    if (c === " ") {
      indent++;
      column++;
      i++;
    } else if (c === "\t") {
      const width = 4 - (column % 4);
      indent += width;
      column += width;
      i++;
    } else if (c === ">") {
      markers++;
      column++;
      i++;
      // The space after a marker belongs to it.
      if (text[i] === " " && i < end) {
        column++;
        i++;
      }
    } else if (c === "-" || c === "*" || c === "+") {
      if (!isBlank(text[i + 1] ?? " ") && i + 1 < end) break;
      // "- - -" is a thematic break, not three nested lists.
      if (c !== "+" && i > notBreakBefore) {
        const notBreakAt = breakEndsAt(text, i, end, c);
        if (notBreakAt === -1) break;
        notBreakBefore = notBreakAt;
      }
      markers++;
      column++;
      i++;
      if (text[i] === " " && i < end) {
        column++;
        i++;
      }
    } else if (c === "[" && text[i + 1] === "^") {
      // A footnote definition holds blocks like a list item does: "[^a]: - - x" nests two lists.
      const close = footnoteLabelEnd(text, i, end);
      if (close === -1) break;
      markers++;
      column += close + 2 - i;
      i = close + 2;
      if (text[i] === " " && i < end) {
        column++;
        i++;
      }
    } else if (isDigit(c)) {
      let j = i;
      while (j < end && j - i < 9 && isDigit(text[j])) j++;
      if ((text[j] !== "." && text[j] !== ")") || (j + 1 < end && !isBlank(text[j + 1]))) break;
      markers++;
      column += j + 1 - i;
      i = j + 1;
      if (text[i] === " " && i < end) {
        column++;
        i++;
      }
    } else {
      break;
    }
  }
  return markers === 0 ? 0 : markers + Math.floor(indent / 2);
}

/** Where the "]" of a footnote definition's "[^label]:" starting at `i` is, or -1 when none
 *  starts there (a label is at most 999 characters, with no blank or bracket in it). */
function footnoteLabelEnd(text: string, i: number, end: number): number {
  for (let j = i + 2; j < end && j - i <= 1001; j++) {
    const c = text[j];
    if (c === "]") return j > i + 2 && text[j + 1] === ":" && j + 1 < end ? j : -1;
    if (c === "[" || isBlank(c)) return -1;
  }
  return -1;
}

/** -1 when the line from `i` on is a thematic break of `char` (three or more, blanks between);
 *  otherwise the position where it stops being one, so no later marker before it needs a look. */
function breakEndsAt(text: string, i: number, end: number, char: string): number {
  let count = 0;
  for (let j = i; j < end; j++) {
    if (text[j] === char) count++;
    else if (!isBlank(text[j])) return j;
  }
  return count >= 3 ? -1 : end;
}

/** The cells of a table's delimiter row ("|---|:--:|"), 0 when the line cannot be one. Block
 *  quote markers and indentation before it are skipped; pipes at either end open no cell. */
function delimiterRowWidth(text: string, start: number, end: number): number {
  let i = start;
  while (i < end && (isBlank(text[i]) || text[i] === ">")) i++;
  let pipes = 0;
  let dashes = 0;
  let first = "";
  let last = "";
  for (; i < end; i++) {
    const c = text[i];
    if (c === "|") pipes++;
    else if (c === "-") dashes++;
    else if (c !== ":" && !isBlank(c)) return 0;
    if (!isBlank(c)) {
      first ||= c;
      last = c;
    }
  }
  if (dashes === 0) return 0;
  return Math.max(1, pipes + 1 - (first === "|" ? 1 : 0) - (last === "|" ? 1 : 0));
}

// What the parser looks back over from the end of a bare web address ("www.", "http://") to
// find where the address ends: a run of these costs it time that grows with the run's square,
// so each one after the first of a run counts.
const ADDRESS_TRAIL = new Set([".", ",", ":", ";", "!", "?", "'", '"', ")", "*", "_", "~", "<"]);

/**
 * Characters that may open or close emphasis, strikethrough, links, images, code spans or inline
 * HTML (an opener with no end scans to the end of the stretch), and runs of punctuation inside a
 * bare web address. An underscore between two letters or digits does neither.
 */
function inlineDelimiters(text: string, start: number, end: number): number {
  let count = 0;
  let inAddress = false;
  for (let i = start; i < end; i++) {
    const c = text[i];
    if (isBlank(c)) {
      inAddress = false;
      continue;
    }
    if (!inAddress && (c === "w" || c === "W" || c === ":")) inAddress = startsAddress(text, i);
    if (c === "*" || c === "~" || c === "[" || c === "]" || c === "`" || c === "<") count++;
    else if (c === "_" && !(isAlnum(text[i - 1]) && isAlnum(text[i + 1]))) count++;
    else if (inAddress && ADDRESS_TRAIL.has(c) && ADDRESS_TRAIL.has(text[i - 1])) count++;
  }
  return count;
}

function startsAddress(text: string, i: number): boolean {
  if (text[i] === ":") return text[i + 1] === "/" && text[i + 2] === "/";
  return text.slice(i, i + 4).toLowerCase() === "www.";
}
