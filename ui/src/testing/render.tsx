import type { ReactElement } from "react";
import { render, type RenderResult } from "@testing-library/react";
import userEvent, { type UserEvent } from "@testing-library/user-event";
import { installFakeBridge, type FakeBridge } from "./fakeBridge";

export interface Rendered extends RenderResult {
  user: UserEvent;
}

/**
 * Renders a view for a test. Pass the bridge the view should see (already scripted); without one
 * a fresh fake for the main window is installed. With `fakeTimers` (after `vi.useFakeTimers()`),
 * the user-event helper advances the fake clock for its own pauses.
 */
export function renderView(
  ui: ReactElement,
  options: { bridge?: FakeBridge; fakeTimers?: boolean } = {},
): Rendered & { bridge: FakeBridge } {
  const bridge = options.bridge ?? installFakeBridge();
  const user = userEvent.setup(options.fakeTimers ? { advanceTimers: (ms) => vi.advanceTimersByTime(ms) } : {});
  return { bridge, user, ...render(ui) };
}
