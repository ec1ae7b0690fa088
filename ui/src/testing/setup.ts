import "@testing-library/jest-dom/vitest";
import { cleanup } from "@testing-library/react";
import { removeFakeBridge } from "./fakeBridge";

// Testing Library's async helpers wait on a real setTimeout unless they see jest's fake timers;
// this lets them drive vitest's fake clock the same way, so tests may use vi.useFakeTimers().
(globalThis as unknown as { jest: unknown }).jest = {
  advanceTimersByTime: (ms: number) => vi.advanceTimersByTime(ms),
};

afterEach(() => {
  vi.useRealTimers();
  if (typeof window === "undefined") return; // a test of the build, run in plain node
  cleanup();
  removeFakeBridge();
  window.localStorage.clear();
});
