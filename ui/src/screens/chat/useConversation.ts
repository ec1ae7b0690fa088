import { createContext, useContext, useEffect, useRef, useState } from "react";
import { useSelected } from "../../components/store";
import { ConversationStore, type ConversationEvents, type ConversationState } from "./conversationStore";

/**
 * The main window's conversation store for the life of the component. The events may be new
 * functions on every render; the latest ones are called. The window hands the store to the views
 * below it with `ConversationContext`.
 */
export function useConversation(events: ConversationEvents): ConversationStore {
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
  return store;
}

/** The conversation the views below it show and change. */
export const ConversationContext = createContext<ConversationStore | null>(null);

/** The store of `ConversationContext`. */
export function useConversationStore(): ConversationStore {
  const store = useContext(ConversationContext);
  if (!store) throw new Error("A conversation view needs a ConversationContext above it.");
  return store;
}

/**
 * The part of the conversation's state `select` picks, rendered again when it changes. Streamed
 * pieces are not heard (they reach the part with the next other change): only the streaming
 * answer's own row follows them, through `useStreamed`.
 */
export function useConversationState<T>(select: (state: ConversationState) => T): T {
  return useSelected(useConversationStore(), select, "now");
}
