import { renderWork } from "../components/markdown/markdownWork";
import type { WorkerLike } from "../components/markdown/renderQueue";

/** The renderer's worker run in the test's own thread, answering in a task of its own as a
 *  worker would; jsdom has no workers. */
export class InlineRenderWorker implements WorkerLike {
  onmessage: ((event: MessageEvent) => void) | null = null;
  onerror: ((event: Event) => void) | null = null;
  private ended = false;

  /** With `loads` false, the worker says it is ready only when `load` is called. */
  constructor(loads = true) {
    if (loads) setTimeout(() => this.load());
  }

  load() {
    if (!this.ended) this.onmessage?.({ data: { ready: true } } as MessageEvent);
  }

  postMessage(message: unknown) {
    const { id, request } = message as { id: number; request: Parameters<typeof renderWork>[0] };
    setTimeout(() => {
      if (this.ended) return;
      let result = null;
      try {
        result = renderWork(request);
      } catch {
        // as the worker does: the page shows the text
      }
      this.onmessage?.({ data: { id, result, ms: 0 } } as MessageEvent);
    });
  }

  terminate() {
    this.ended = true;
  }
}
