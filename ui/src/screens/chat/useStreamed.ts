import { useCallback, useSyncExternalStore } from "react";
import type { DisplayMessage, StreamedAnswers } from "./displayMessage";

/** The message as it stands now: a pending answer's from `streamed`, any other as listed. */
export function useStreamed(listed: DisplayMessage, at: number, streamed?: StreamedAnswers): DisplayMessage {
  const live = listed.pending === true && streamed !== undefined;
  const subscribe = useCallback(
    (listener: () => void) => (live ? streamed.subscribe(listener) : () => {}),
    [live, streamed],
  );
  const current = () => {
    const now = live ? streamed.getState().messages[at] : undefined;
    return now?.role === listed.role ? now : listed;
  };
  return useSyncExternalStore(subscribe, current);
}
