import type { Root } from "hast";
import type { RenderRequest, RenderResult } from "./markdownWork";

/**
 * How long the worker may take over one request, in milliseconds: a second, and more for a long
 * text, since parsing is linear at best. Well above what the longest answers the renderer accepts
 * take on a slow machine (bench/RESULTS.md); a text that takes longer is one the parser or the
 * highlighter handles in more than linear time, and waiting longer would only keep the answers
 * behind it waiting too.
 */
export const RENDER_BUDGET_MS = 1_000;
const BUDGET_PER_THOUSAND_CHARACTERS_MS = 40;

export function renderBudget(text: string): number {
  return Math.round(RENDER_BUDGET_MS + (BUDGET_PER_THOUSAND_CHARACTERS_MS * text.length) / 1000);
}

// What a fresh worker's first request may take on top of its budget: the engine compiles the
// parser and the highlighter as that request first runs them. A worker that compiled before
// saying it was ready would keep the first answers waiting on a sample.
const COLD_START_MS = 1_500;

/**
 * Which request goes first when several wait: one the reader is looking at (an answer streaming
 * in, the last answer of a conversation just opened), then one near the view, then the page's
 * warm-up, which waits for everything else.
 */
export type RenderPriority = "seen" | "near" | "idle";
const RANK: Record<RenderPriority, number> = { seen: 0, near: 1, idle: 2 };

/** What the page needs of a worker; a test gives a stand-in. */
export interface WorkerLike {
  postMessage(message: unknown): void;
  terminate(): void;
  onmessage: ((event: MessageEvent) => void) | null;
  onerror: ((event: Event) => void) | null;
}

/** A request's trees, or null when the text is to be shown as it is. */
export interface Rendered {
  cut: number;
  whole: boolean;
  finished: Root | null;
  rest: Root;
  coloured: boolean;
  /** What it cost: the worker's time and the page's parse of the trees, in milliseconds. */
  ms: number;
}

interface Job {
  request: RenderRequest;
  rank: number;
  resolve: (rendered: Rendered | null) => void;
}

type Reply = { ready: true } | { id: number; result: RenderResult | null; ms: number };

// A worker that fails to start this many times in a row (its script refused or broken) is not
// started again: answers show as text.
const FAILED_STARTS = 3;
// How long a worker may take to load its script and say it is ready. Requests' budgets run from
// then: loading the script is no part of any answer's work.
const START_LIMIT_MS = 15_000;

/**
 * Runs render requests on a worker, one at a time, by priority and then in order, each under its
 * budget, which runs from when the worker has loaded. A request that overruns it, or whose worker dies,
 * resolves to null at once: its worker is ended and a fresh one started for the next request, so
 * the page never waits on the parser.
 */
export class RenderQueue {
  private worker: WorkerLike | null = null;
  private readonly jobs: Job[] = [];
  private running: { id: number; job: Job; timer: ReturnType<typeof setTimeout> } | null = null;
  private nextId = 1;
  private failedStarts = 0;
  private ready = false;
  // Whether the worker has finished a request, and so has compiled what requests run.
  private warm = false;
  private startTimer: ReturnType<typeof setTimeout> | null = null;

  constructor(private readonly spawn: () => WorkerLike) {}

  /** True when no request is waiting or under way. */
  get idle() {
    return this.running === null && this.jobs.length === 0;
  }

  /** Starts the worker, if none runs, so that it loads its parser before anything asks it. */
  prepare() {
    this.ensureWorker();
  }

  render(request: RenderRequest, priority: RenderPriority = "near"): Promise<Rendered | null> {
    return new Promise((resolve) => {
      const rank = RANK[priority];
      const after = this.jobs.findIndex((job) => job.rank > rank);
      this.jobs.splice(after === -1 ? this.jobs.length : after, 0, { request, rank, resolve });
      this.next();
    });
  }

  private next() {
    if (this.running || this.jobs.length === 0) return;
    const worker = this.ensureWorker();
    if (!worker) {
      for (const job of this.jobs.splice(0)) job.resolve(null);
      return;
    }
    if (!this.ready) return;
    const job = this.jobs.shift()!;
    const id = this.nextId++;
    const budget = renderBudget(job.request.text) + (this.warm ? 0 : COLD_START_MS);
    const timer = setTimeout(() => this.abandon(id), budget);
    this.running = { id, job, timer };
    worker.postMessage({ id, request: job.request });
  }

  private ensureWorker(): WorkerLike | null {
    if (this.worker) return this.worker;
    if (this.failedStarts >= FAILED_STARTS) return null;
    let worker: WorkerLike;
    try {
      worker = this.spawn();
    } catch {
      this.failedStarts = FAILED_STARTS;
      return null;
    }
    worker.onmessage = (event: MessageEvent<Reply>) => {
      if (this.worker === worker) this.receive(event.data);
    };
    worker.onerror = () => {
      if (this.worker !== worker) return;
      if (!this.ready) this.failedStart();
      else if (this.running) this.abandon(this.running.id);
      else this.drop();
    };
    this.worker = worker;
    this.ready = false;
    this.warm = false;
    this.startTimer = setTimeout(() => this.failedStart(), START_LIMIT_MS);
    return worker;
  }

  private failedStart() {
    this.failedStarts++;
    this.drop();
    this.next();
  }

  private receive(reply: Reply) {
    if ("ready" in reply) {
      this.ready = true;
      this.failedStarts = 0;
      if (this.startTimer !== null) clearTimeout(this.startTimer);
      this.startTimer = null;
      this.next();
      return;
    }
    if (this.running?.id !== reply.id) return;
    clearTimeout(this.running.timer);
    const { job } = this.running;
    this.running = null;
    this.warm = true;
    job.resolve(reply.result && decode(reply.result, reply.ms));
    this.next();
  }

  private abandon(id: number) {
    if (this.running?.id !== id) return;
    clearTimeout(this.running.timer);
    const { job } = this.running;
    this.running = null;
    this.drop();
    job.resolve(null);
    // The next worker loads while nothing waits on it.
    this.ensureWorker();
    this.next();
  }

  private drop() {
    this.worker?.terminate();
    this.worker = null;
    this.ready = false;
    if (this.startTimer !== null) clearTimeout(this.startTimer);
    this.startTimer = null;
  }
}

function decode(result: RenderResult, workerMs: number): Rendered {
  const started = performance.now();
  const finished = result.finished === null ? null : (JSON.parse(result.finished) as Root);
  const rest = JSON.parse(result.rest) as Root;
  return { cut: result.cut, whole: result.whole, finished, rest, coloured: result.coloured, ms: workerMs + performance.now() - started };
}

let spawnWorker: () => WorkerLike = () =>
  new Worker(new URL("./markdown.worker.ts", import.meta.url), { name: "markdown" }) as unknown as WorkerLike;
let shared: RenderQueue | null = null;

/** The page's one render queue, its worker started on the first request. */
export function renderQueue(): RenderQueue {
  return (shared ??= new RenderQueue(spawnWorker));
}

/** Makes the page's queue start its workers with `spawn` (tests: no engine worker there). */
export function setRenderWorker(spawn: () => WorkerLike) {
  spawnWorker = spawn;
  shared = null;
}
