/// <reference lib="webworker" />
// The renderer's worker: parses and highlights answers away from the page's thread, one request
// at a time, so that however long the parser or the highlighter takes, the windows keep answering.
import { renderWork, type RenderRequest } from "./markdownWork";
import { WARM_UP_CODE, WARM_UP_SAMPLE } from "./warmUpSample";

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

// Then, while nothing asks, the worker renders samples of every kind of block and a block in each
// common language, so that the engine has compiled the parser and the grammars before the first
// answer comes: it runs code it has not compiled yet several times slower. One sample per task,
// so a request that arrives waits for one of them at most.
const samples: RenderRequest[] = [
  { text: WARM_UP_SAMPLE, growing: true, split: true },
  { text: WARM_UP_SAMPLE, growing: false, split: false },
  ...WARM_UP_CODE.map((text) => ({ text, growing: false, split: false })),
];
function warmUp() {
  const sample = samples.shift();
  if (!sample) return;
  try {
    renderWork(sample);
  } catch {
    // a sample the parser fails on only leaves that path uncompiled
  }
  setTimeout(warmUp);
}
setTimeout(warmUp);
