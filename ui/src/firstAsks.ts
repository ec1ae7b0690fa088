/**
 * The main window's first questions to the shell, asked before the rest of the page's code is
 * evaluated: `main.tsx` imports this module first, and nothing it imports needs React, so the
 * bundle runs it ahead of React's own code. The answers travel meanwhile.
 */
import { windowLabel } from "./bindings";
import { markStart } from "./components/benchSwitches";
import { startSessionCheck } from "./screens/main/sessionCheck";

/** How long the main window's first render waits for the session check. The shell answers from
 *  what it asked at its own start, in a few milliseconds; a service slower than this gets the
 *  screen that waits for it, as before. */
export const FIRST_SCREEN_WAIT_MS = 150;

markStart("script");

/** Settles once the main window knows its first screen (signed in or the sign-in), or after
 *  `FIRST_SCREEN_WAIT_MS`; at once in the quick-ask window. Rendering after it skips a first
 *  frame that only says the session is being asked, and the layout and paint of that frame. */
export const firstScreenKnown: Promise<void> =
  windowLabel() === "quickask"
    ? Promise.resolve()
    : Promise.race([
        startSessionCheck().then(() => undefined),
        new Promise<void>((resolve) => window.setTimeout(resolve, FIRST_SCREEN_WAIT_MS)),
      ]);
