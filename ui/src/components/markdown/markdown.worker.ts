/// <reference lib="webworker" />
// The renderer's worker: parses and highlights answers away from the page's thread, one request
// at a time, so that however long the parser or the highlighter takes, the windows keep answering.
import { renderWork, type RenderRequest } from "./markdownWork";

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

// Loaded: the page's budgets run from here.
self.postMessage({ ready: true });
