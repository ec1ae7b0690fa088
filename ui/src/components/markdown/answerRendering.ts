import type { ReactNode } from "react";
import { BENCH_SWITCHES } from "../benchSwitches";
import { markdownElements } from "./markdownElements";
import { markdownPastLimit } from "./markdownLimits";
import { renderQueue, type Rendered } from "./renderQueue";
import type { RenderRequest } from "./markdownWork";

/** A piece of an answer: its text and its elements, or null for text shown as it is. */
export interface Piece {
  text: string;
  content: ReactNode | null;
}

/** What an answer shows: its finished blocks, each rendered once, then the rest. */
export interface AnswerView {
  blocks: readonly Piece[];
  tail: Piece;
}


// An answer that must be rendered whole while it streams (it holds definitions or footnotes) is
// rendered again at most this often, and no more often than every few times its last render took.
const WHOLE_INTERVAL_MS = 100;
const WHOLE_COST_FACTOR = 4;

// Whole answers rendered lately, by text: an answer that leaves the view and comes back, or a
// conversation opened again, shows at once. Bounded by the texts' length.
const CACHE_CHARS = 200_000;
const cache = new Map<string, ReactNode | null>();
let cachedChars = 0;

function remember(text: string, content: ReactNode | null) {
  if (text.length > CACHE_CHARS / 4) return;
  if (cache.delete(text)) cachedChars -= text.length;
  cache.set(text, content);
  cachedChars += text.length;
  for (const [old] of cache) {
    if (cachedChars <= CACHE_CHARS) break;
    cache.delete(old);
    cachedChars -= old.length;
  }
}

function recall(text: string): { content: ReactNode | null } | undefined {
  if (!cache.has(text)) return undefined;
  const content = cache.get(text) ?? null;
  // Most recently used last.
  cache.delete(text);
  cache.set(text, content);
  return { content };
}

// Whole renders asked for before any component shows their answer, by text: the component that
// does takes the result instead of asking again.
const ahead = new Map<string, Promise<Rendered | null>>();

/**
 * Asks the worker now, before it is shown, for an answer that is about to be in view (the last
 * answer of a conversation whose messages just arrived), so that the answer's first frame may show
 * it rendered. Returns what settles once its elements are ready to be shown at once (it never
 * fails), or undefined when there is nothing to wait for.
 */
export function renderAhead(text: string): Promise<void> | undefined {
  if (cache.has(text) || markdownPastLimit(text) !== null) return undefined;
  const asked = ahead.get(text);
  if (asked) return asked.then(() => undefined);
  const rendered = renderQueue().render({ text, growing: false, split: false }, "seen");
  ahead.set(text, rendered);
  return rendered
    .then((r) => {
      ahead.delete(text);
      remember(text, r && markdownElements(r.rest));
    })
    .catch(() => {
      // the answer then renders when it is shown
    });
}

/**
 * Where text shown as it is may end in a growing answer whose tail the worker could not render:
 * the start of the first line after a blank line at or after `from`, outside any code fence opened
 * at `start` or later; -1 while there is none. The rest of the answer then renders on its own.
 */
export function resumePoint(text: string, start: number, from: number): number {
  let fence: string | null = null;
  let blankSeen = false;
  for (let at = start; at < text.length; ) {
    const newline = text.indexOf("\n", at);
    if (newline === -1) return -1;
    const line = text.slice(at, newline);
    if (blankSeen && at >= from && line.trim() !== "") return at;
    const marker = /^ {0,3}(`{3,}|~{3,})/.exec(line)?.[1];
    if (fence === null && marker) fence = marker;
    else if (fence !== null && marker && marker[0] === fence[0] && marker.length >= fence.length && line.trim() === marker) fence = null;
    blankSeen = fence === null && line.trim() === "" && newline + 1 >= from;
    at = newline + 1;
  }
  return -1;
}

/**
 * One answer's rendering, kept between the renders of the component that shows it. Parsing and
 * highlighting happen on the render queue's worker; the view changes when their trees come back
 * and have been turned into elements, so it runs a round trip behind the text.
 *
 * A growing answer is cut into finished blocks and a tail, and only the tail is sent again as the
 * answer grows (blockSplitter.ts says why that equals rendering the whole text). At most one
 * request per answer is out at a time; text that arrives meanwhile goes in the next one. A tail the
 * worker could not render within its budget stays text up to the next blank line outside a code
 * fence, and what follows renders on its own; at the answer's end, a tail still shown as text gets
 * one more try.
 */
export class AnswerRendering {
  /** What is shown, null before the first render came back. */
  view: AnswerView | null = null;
  /** The growing tail past the budget: shown as text until the answer ends or a block starts
   *  after it. */
  gaveUp = false;
  /** The reader has the answer in view: its renders go before those of answers only near it. */
  inView = false;

  private text = "";
  private growing = false;
  private blocks: Piece[] = [];
  private tailStart = 0;
  private whole = false;
  private shown: { text: string; growing: boolean } | null = null;
  private busy = false;
  private generation = 0;
  private timer: ReturnType<typeof setTimeout> | null = null;
  private readyAt = 0;
  private disposed = false;
  // Where the text the worker gave up on ended.
  private gaveUpAt = 0;
  // Whether the tail shown has its code coloured: then the answer's end needs no new render.
  private tailColoured = false;

  constructor(private readonly changed: () => void) {}

  /** The text shown from the end of the finished blocks on. */
  get tailText() {
    return this.text.slice(this.tailStart);
  }

  /** Takes the answer's text as it is now, and shows it at once when it was rendered lately, or
   *  when it has stopped growing and its last render is already what its end looks like.
   *  Safe to call while rendering: it asks nothing of the worker, only reads the cache and sets
   *  its own fields. */
  update(text: string, growing: boolean) {
    if (text === this.text && growing === this.growing) return;
    if (!growing && this.shown?.growing && this.shown.text === text && this.tailColoured && !this.gaveUp) {
      this.shown = { text, growing };
    }
    if (!text.startsWith(this.text)) this.reset();
    this.text = text;
    this.growing = growing;
    if (!growing && this.tailStart === 0) {
      const hit = recall(text);
      if (hit) {
        this.view = { blocks: [], tail: { text, content: hit.content } };
        this.shown = { text, growing };
      }
    }
  }

  /** Whether the view shows `text` as it is now. */
  shows(text: string, growing: boolean): boolean {
    return this.view !== null && this.shown !== null && this.shown.text === text && this.shown.growing === growing;
  }

  /** Asks the worker for whatever the view lacks. */
  run() {
    this.disposed = false;
    this.pump();
  }

  dispose() {
    this.disposed = true;
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
  }

  private reset() {
    this.generation++;
    this.blocks = [];
    this.tailStart = 0;
    this.whole = false;
    this.gaveUp = false;
    this.view = null;
    this.shown = null;
    this.readyAt = 0;
    this.tailColoured = false;
  }

  private pump() {
    if (this.busy || this.disposed || this.timer !== null) return;
    if (this.shown && this.shown.text === this.text && this.shown.growing === this.growing) return;
    if (this.growing && this.gaveUp && !this.resume()) return;
    const wait = this.growing ? this.readyAt - performance.now() : 0;
    if (wait > 0) {
      this.timer = setTimeout(() => {
        this.timer = null;
        this.pump();
      }, wait);
      return;
    }
    const request: RenderRequest = {
      text: this.text.slice(this.tailStart),
      growing: this.growing,
      split: this.growing && !this.whole && !BENCH_SWITCHES.renderAnswersWhole,
    };
    const asked = { text: this.text, growing: this.growing, generation: this.generation };
    this.busy = true;
    const askedAhead = !request.growing && this.tailStart === 0 ? ahead.get(request.text) : undefined;
    void (askedAhead ?? renderQueue().render(request, this.growing || this.inView ? "seen" : "near"))
      .then((rendered) => {
        this.busy = false;
        if (this.disposed) return;
        if (asked.generation === this.generation) this.apply(asked, request, rendered);
        this.pump();
      });
  }

  // Past the text given up on, a block has started: what came before it stays text, and the
  // worker gets the rest.
  private resume(): boolean {
    if (this.whole) return false;
    const at = resumePoint(this.text, this.tailStart, this.gaveUpAt);
    if (at === -1) return false;
    this.blocks = [...this.blocks, { text: this.text.slice(this.tailStart, at).replace(/\s+$/, ""), content: null }];
    this.tailStart = at;
    this.gaveUp = false;
    this.tailColoured = false;
    this.view = { blocks: this.blocks, tail: { text: "", content: null } };
    this.shown = null;
    return true;
  }

  private apply(asked: { text: string; growing: boolean }, request: RenderRequest, rendered: Rendered | null) {
    const wholeText = this.tailStart === 0 && !request.split;
    if (rendered === null) {
      if (asked.growing) {
        this.gaveUp = true;
        this.gaveUpAt = this.tailStart + request.text.length;
      } else if (wholeText) {
        remember(request.text, null);
      }
      this.view = { blocks: this.blocks, tail: { text: request.text, content: null } };
    } else if (rendered.whole && this.tailStart > 0) {
      // Definitions reach back into blocks already shown: the whole text goes again.
      this.whole = true;
      this.blocks = [];
      this.tailStart = 0;
      return;
    } else {
      const started = performance.now();
      if (rendered.whole) this.whole = true;
      if (rendered.cut > 0 && rendered.finished) {
        this.blocks = [...this.blocks, { text: request.text.slice(0, rendered.cut), content: markdownElements(rendered.finished) }];
        this.tailStart += rendered.cut;
      }
      // A render asked for ahead has been turned into elements already.
      const early = wholeText && !asked.growing ? recall(request.text)?.content : undefined;
      const tail = { text: request.text.slice(rendered.cut), content: early ?? markdownElements(rendered.rest) };
      this.tailColoured = rendered.coloured;
      if (wholeText && !asked.growing) remember(request.text, tail.content);
      this.view = { blocks: this.blocks, tail };
      const cost = rendered.ms + performance.now() - started;
      if (this.whole) this.readyAt = performance.now() + Math.max(WHOLE_INTERVAL_MS, WHOLE_COST_FACTOR * cost);
    }
    // The answer may have ended while this render was under way; one of its whole text that left
    // nothing uncoloured is already what its end looks like.
    const ended = asked.growing && !this.growing && asked.text === this.text && this.tailColoured && !this.gaveUp;
    this.shown = { text: asked.text, growing: ended ? false : asked.growing };
    this.changed();
  }
}
