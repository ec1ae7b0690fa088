import "@testing-library/jest-dom/vitest";
import { cleanup } from "@testing-library/react";
import { setRenderWorker } from "../components/markdown/renderQueue";
import { removeFakeBridge } from "./fakeBridge";
import { InlineRenderWorker } from "./inlineRenderWorker";

// Testing Library's async helpers wait on a real setTimeout unless they see jest's fake timers;
// this lets them drive vitest's fake clock the same way, so tests may use vi.useFakeTimers().
(globalThis as unknown as { jest: unknown }).jest = {
  advanceTimersByTime: (ms: number) => vi.advanceTimersByTime(ms),
};

beforeEach(() => {
  if (typeof window !== "undefined") setRenderWorker(() => new InlineRenderWorker());
});

afterEach(() => {
  vi.useRealTimers();
  if (typeof window === "undefined") return; // a test of the build, run in plain node
  cleanup();
  removeFakeBridge();
  window.localStorage.clear();
});
