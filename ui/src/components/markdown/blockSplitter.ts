import remarkGfm from "remark-gfm";
import remarkParse from "remark-parse";
import { unified } from "unified";

/**
 * Cuts a growing Markdown text into finished blocks and a growing tail, so that a streamed
 * answer re-parses only its tail on each new piece.
 *
 * The cut rests on how Markdown's block parser works: a top-level block that another top-level
 * block follows is closed, and no appended text can reopen or change it, once the line that
 * starts the next block is whole (until then it may still become a lazy continuation). So when
 * the tail parses into two or more top-level blocks and the last one's first line has ended,
 * everything before the last one is final and becomes a block of its own, rendered once. The last block (an open fence, a growing list or table, a paragraph
 * that may still turn into a setext heading) stays in the tail. The text is cut at the start of
 * the line where the last block begins, which is where the parser itself starts it.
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

const parser = unified().use(remarkParse).use(remarkGfm);

// Node types whose meaning reaches across blocks.
const GLOBAL_TYPES = new Set(["definition", "footnoteDefinition", "footnoteReference"]);

interface MdNode {
  type: string;
  children?: MdNode[];
  position?: { start: { offset?: number } };
}

function hasGlobal(node: MdNode): boolean {
  if (GLOBAL_TYPES.has(node.type)) return true;
  return node.children?.some(hasGlobal) ?? false;
}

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
    const tree = parser.parse(tail) as MdNode;
    if (hasGlobal(tree)) {
      this.whole = true;
      return;
    }
    const children = tree.children ?? [];
    if (children.length < 2) return;
    const start = children[children.length - 1].position?.start.offset;
    if (start === undefined) return;
    // While the last block's first line is still growing it may yet turn out to continue the
    // block before it ("> a" then "-" is a quote and a list; then "-x" continues the quote).
    if (!/[\r\n]/.test(tail.slice(start))) return;
    // A carriage return alone ends a line too.
    let cut = start;
    while (cut > 0 && tail[cut - 1] !== "\n" && tail[cut - 1] !== "\r") cut--;
    if (cut <= 0) return;
    // A new array, so that a consumer holding the previous split sees a change.
    this.blocks = [...this.blocks, tail.slice(0, cut)];
    this.tailStart += cut;
  }
}
