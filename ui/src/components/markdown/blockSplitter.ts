import type { Root as SyntaxRoot } from "mdast";
import { markdownSyntax } from "./markdownPipeline";

/**
 * Cuts a growing Markdown text into finished blocks and a growing tail, so that a streamed
 * answer re-parses only its tail on each new piece.
 *
 * The cut rests on how Markdown's block parser works: a top-level block that another top-level
 * block follows is closed, and no appended text can reopen or change it, once the line that
 * starts the next block is whole (until then that line may still turn out to belong to the
 * block before); and a block after a blank line parses alone as it does in the whole text. So
 * when the tail parses into two or more top-level blocks, everything before the last one that
 * follows a blank line and whose first line has ended is final and becomes a block of its own,
 * rendered once. The rest (an open fence, a growing list or table, a paragraph that may still
 * turn into a setext heading) stays in the tail. The text is cut at the start of the line where
 * that block begins, which is where the parser itself starts it.
 *
 * Rendering the pieces one by one and joining them with a line break (what the renderer puts
 * between top-level blocks) gives the same result as rendering the whole text, except where one
 * block refers to another: link reference definitions and footnotes. Once a text holds either,
 * the splitter gives up cutting for good and asks for a full render (`whole`).
 */
export interface Split {
  /** Finished blocks, oldest first; an entry never changes once given. */
  blocks: readonly string[];
  /** The rest of the text, which may still change as text is appended. */
  tail: string;
  /** True when the text must be rendered whole (it uses definitions or footnotes). */
  whole: boolean;
}

// Node types whose meaning reaches across blocks.
const GLOBAL_TYPES = new Set(["definition", "footnoteDefinition", "footnoteReference"]);

interface MdNode {
  type: string;
  children?: MdNode[];
  position?: { start: { offset?: number }; end?: { offset?: number } };
}

function hasGlobal(node: MdNode): boolean {
  if (GLOBAL_TYPES.has(node.type)) return true;
  return node.children?.some(hasGlobal) ?? false;
}

const isLineEnd = (c: string | undefined) => c === "\n" || c === "\r";

function lineEnds(text: string, from: number): boolean {
  return text.indexOf("\n", from) !== -1 || text.indexOf("\r", from) !== -1;
}

// A carriage return alone ends a line too.
function startOfLine(text: string, at: number): number {
  while (at > 0 && !isLineEnd(text[at - 1])) at--;
  return at;
}

// A fenced code block or a "#" heading: leaves that read the same whatever came before them.
function standsAlone(node: MdNode, text: string, lineStart: number): boolean {
  const line = text.slice(lineStart, lineStart + 8);
  if (node.type === "code") return /^ {0,3}(```|~~~)/.test(line);
  return node.type === "heading" && /^ {0,3}#/.test(line);
}

// Whether the block's last leaf is HTML or a fenced code block without its closing fence.
function endsInRawText(block: MdNode, text: string): boolean {
  let node = block;
  while (node.children && node.children.length > 0) node = node.children[node.children.length - 1];
  if (node.type === "html") return true;
  const start = node.position?.start.offset;
  const end = node.position?.end?.offset;
  if (node.type !== "code" || start === undefined || end === undefined) return false;
  const fence = text[start];
  if (fence !== "`" && fence !== "~") return false;
  let opening = 0;
  while (text[start + opening] === fence) opening++;
  const lastLine = startOfLine(text, end);
  if (lastLine <= start) return true;
  const closing = text.slice(lastLine, end).replace(/^[ \t>]*/, "").trimEnd();
  return !(closing.length >= opening && [...closing].every((c) => c === fence));
}

/** Whether the line before the one starting at `lineStart` (> 0) holds only blanks. */
function previousLineBlank(text: string, lineStart: number): boolean {
  let end = lineStart - 1;
  if (text[end] === "\n" && text[end - 1] === "\r") end--;
  for (let i = end - 1; i >= 0 && !isLineEnd(text[i]); i--) {
    if (text[i] !== " " && text[i] !== "\t") return false;
  }
  return true;
}

/** True when `tail` is a fenced code block whose closing fence has not arrived yet. */
export function isOpenFence(tail: string): boolean {
  const opening = /^ {0,3}(`{3,}|~{3,})/.exec(tail);
  if (!opening) return false;
  const fence = opening[1];
  const closing = new RegExp(`^ {0,3}${fence[0] === "`" ? "`" : "~"}{${fence.length},}[ \t]*$`);
  return !tail.split("\n").slice(1).some((line) => closing.test(line));
}

/**
 * Where `tail` (a growing text's unfinished part) may be cut: everything before the returned
 * offset is finished blocks that never change, 0 when nothing is finished yet, and null when the
 * text holds definitions or footnotes and must from now on be rendered whole.
 */
export function cutPoint(tail: string): number | null {
  return cutIn(markdownSyntax(tail), tail);
}

/** `cutPoint` of a tail already parsed into `syntax`. */
export function cutIn(syntax: SyntaxRoot, tail: string): number | null {
  const tree = syntax as MdNode;
  if (hasGlobal(tree)) return null;
  const children = tree.children ?? [];
  let last = children.length - 1;
  // While the last block's first line is still growing it may yet turn out to belong to the
  // block before it ("> a" then "-" is a quote and a list, and "-x" continues the quote; "1. a",
  // a blank line and "2" is a list and a paragraph, and "2." continues the list): the block
  // before it stays in the tail too.
  const lastStart = children[last]?.position?.start.offset;
  if (lastStart !== undefined && !lineEnds(tail, lastStart)) last -= 1;
  // A block parses alone as it does after the block before it only after a blank line, or when
  // it is a fenced code block or a "#" heading: a line that interrupts a paragraph is read under
  // stricter rules ("- 2) x" right after a paragraph is a list item holding the text "2) x",
  // alone it holds a numbered list).
  for (; last >= 1; last--) {
    const start = children[last].position?.start.offset;
    if (start === undefined) return 0;
    const lineStart = startOfLine(tail, start);
    const separate = previousLineBlank(tail, lineStart) || standsAlone(children[last], tail, lineStart);
    // A code fence or an HTML comment left open inside a list or quote keeps the blank lines
    // after it as its own up to where the container ends, which a piece ending there cannot
    // show.
    if (lineStart > 0 && separate && !endsInRawText(children[last - 1], tail)) return lineStart;
  }
  return 0;
}

/** Cuts a growing text with `cutPoint`, one update at a time, keeping what it has cut. */
export class BlockSplitter {
  private text = "";
  private blocks: string[] = [];
  private tailStart = 0;
  private whole = false;
  private last: Split = { blocks: [], tail: "", whole: false };

  /** The split of `text`. Calls with a text that extends the previous one reuse its blocks; any
   *  other text starts afresh. */
  update(text: string): Split {
    if (text === this.text) return this.last;
    if (!text.startsWith(this.text)) this.reset();
    this.text = text;
    if (!this.whole) this.advance();
    this.last = this.whole
      ? { blocks: [], tail: text, whole: true }
      : { blocks: this.blocks, tail: text.slice(this.tailStart), whole: false };
    return this.last;
  }

  private reset() {
    this.text = "";
    this.blocks = [];
    this.tailStart = 0;
    this.whole = false;
  }

  private advance() {
    const tail = this.text.slice(this.tailStart);
    const cut = cutPoint(tail);
    if (cut === null) {
      this.whole = true;
      return;
    }
    if (cut === 0) return;
    // A new array, so that a consumer holding the previous split sees a change.
    this.blocks = [...this.blocks, tail.slice(0, cut)];
    this.tailStart += cut;
  }
}
