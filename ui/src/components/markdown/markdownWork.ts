import { cutPoint, isOpenFence } from "./blockSplitter";
import { markdownTree } from "./markdownPipeline";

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

/** Parses and highlights a request into syntax trees; what the worker runs. */
export function renderWork({ text, growing, split }: RenderRequest): RenderResult {
  if (!split) return { cut: 0, whole: false, finished: null, rest: JSON.stringify(markdownTree(text)), coloured: true };
  const cut = cutPoint(text);
  if (cut === null) return { cut: 0, whole: true, finished: null, rest: JSON.stringify(markdownTree(text)), coloured: true };
  const rest = text.slice(cut);
  // A code block still being written would be coloured again for every new piece of it.
  const coloured = !(growing && isOpenFence(rest));
  return {
    cut,
    whole: false,
    finished: cut > 0 ? JSON.stringify(markdownTree(text.slice(0, cut))) : null,
    rest: JSON.stringify(markdownTree(rest, coloured)),
    coloured,
  };
}

