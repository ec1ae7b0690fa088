import "@testing-library/jest-dom/vitest";
import { cleanup } from "@testing-library/react";
import { removeFakeBridge } from "./fakeBridge";

afterEach(() => {
  cleanup();
  removeFakeBridge();
  window.localStorage.clear();
  vi.useRealTimers();
});
