import { useEffect, useRef, useState, useSyncExternalStore } from "react";
import { ConversationStore, type ConversationEvents, type ConversationState } from "./conversationStore";

/**
 * The main window's conversation for the life of the component: its current state, re-rendered
 * on every change but the streamed pieces (the streaming answer's row follows those itself, from
 * the store: `ConversationView`'s `streamed`), and the store whose methods change it. The events
 * may be new functions on every render; the latest ones are called.
 */
export function useConversation(events: ConversationEvents): [ConversationState, ConversationStore] {
  const latest = useRef(events);
  useEffect(() => {
    latest.current = events;
  });
  const [store] = useState(
    () =>
      new ConversationStore({
        onUnauthorized: () => latest.current.onUnauthorized(),
        onAnswered: () => latest.current.onAnswered(),
      }),
  );
  const state = useSyncExternalStore(store.subscribeList, store.getState);
  return [state, store];
}
