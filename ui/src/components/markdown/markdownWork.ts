import type { Root as SyntaxRoot, RootContent } from "mdast";
import { cutIn, isOpenFence } from "./blockSplitter";
import { htmlTree, markdownSyntax } from "./markdownPipeline";

/** One piece of rendering asked of the renderer's worker. */
export interface RenderRequest {
  /** A whole answer, or the unfinished part of one that is growing. */
  text: string;
  /** The answer is still growing: a code block whose closing fence has not come stays uncoloured. */
  growing: boolean;
  /** Cut finished blocks off the front of `text` (set for a growing answer's unfinished part). */
  split: boolean;
}

/** Trees travel as JSON text: the page parses one string faster than the engine copies a tree
 *  node by node between threads. */
export interface RenderResult {
  /** `text.slice(0, cut)` is finished and rendered as `finished`; the rest as `rest`. */
  cut: number;
  /** The text holds definitions or footnotes, which reach across blocks: render it whole from now on. */
  whole: boolean;
  finished: string | null;
  rest: string;
  /** Whether `rest` has its code coloured, as it would once the answer ends. */
  coloured: boolean;
}

const json = (syntax: SyntaxRoot, withColours = true) => JSON.stringify(htmlTree(syntax, withColours));
const root = (children: RootContent[]): SyntaxRoot => ({ type: "root", children });

/** Parses and highlights a request into syntax trees; what the worker runs. The text is parsed
 *  once: the splitter reads the same tree whose blocks then become the two results. */
export function renderWork({ text, growing, split }: RenderRequest): RenderResult {
  const syntax = markdownSyntax(text);
  if (!split) return { cut: 0, whole: false, finished: null, rest: json(syntax), coloured: true };
  const cut = cutIn(syntax, text);
  if (cut === null) return { cut: 0, whole: true, finished: null, rest: json(syntax), coloured: true };
  // The blocks that start past the cut are the rest; those before it end before it.
  let first = syntax.children.findIndex((block) => (block.position?.start.offset ?? 0) >= cut);
  if (first === -1) first = syntax.children.length;
  // A code block still being written would be coloured again for every new piece of it.
  const coloured = !(growing && isOpenFence(text.slice(cut)));
  return {
    cut,
    whole: false,
    finished: cut > 0 ? json(root(syntax.children.slice(0, first))) : null,
    rest: json(root(syntax.children.slice(first)), coloured),
    coloured,
  };
}
