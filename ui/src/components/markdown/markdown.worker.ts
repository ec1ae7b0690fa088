/// <reference lib="webworker" />
// The renderer's worker: parses and highlights answers away from the page's thread, one request
// at a time, so that however long the parser or the highlighter takes, the windows keep answering.
import { renderWork, type RenderRequest } from "./markdownWork";
import { WARM_UP_SAMPLE } from "./warmUpSample";

declare const self: DedicatedWorkerGlobalScope;

self.onmessage = (event: MessageEvent<{ id: number; request: RenderRequest }>) => {
  const { id, request } = event.data;
  const started = performance.now();
  try {
    self.postMessage({ id, result: renderWork(request), ms: performance.now() - started });
  } catch {
    // A stack overflow or any other throw inside the parser: the page shows the text as it is.
    self.postMessage({ id, result: null, ms: performance.now() - started });
  }
};

// The page's budget for a request runs from when the worker says it is ready: by then its code
// has run once each way, so that a fresh worker is no slower than one that has rendered before.
renderWork({ text: WARM_UP_SAMPLE, growing: true, split: true });
renderWork({ text: WARM_UP_SAMPLE, growing: false, split: false });
self.postMessage({ ready: true });
