import { useState } from "react";
import { bindings, errorMessage } from "../../bindings";
import { ErrorBox } from "../../components/ErrorBox";
import { MoreIcon } from "../../components/icons";
import { MenuButton } from "../../components/MenuButton";
import { conversationMarkdown, UNTITLED } from "./conversationMarkdown";
import { printConversation } from "./printing";
import { useConversationStore } from "./useConversation";

/**
 * The open conversation's title, as the conversation list shows it, with the menu of what can be
 * done with the conversation as a whole: "Exportar conversa" (a Markdown file where the user
 * chooses) and "Imprimir conversa". A failure of either shows under the title. Printing leaves
 * the title on the page and the menu off it.
 */
export function ConversationHeader({ title }: { title?: string | null }) {
  const store = useConversationStore();
  const [error, setError] = useState("");
  const shown = title || UNTITLED;

  const run = (action: () => Promise<unknown>) => {
    setError("");
    action().catch((failure: unknown) => setError(errorMessage(failure)));
  };
  const entries = [
    {
      label: "Exportar conversa",
      onSelect: () =>
        run(() => {
          const { messages, model } = store.getState();
          return bindings.exportConversation(shown, conversationMarkdown({ title: shown, model, messages }));
        }),
    },
    { label: "Imprimir conversa", onSelect: () => run(() => printConversation(shown)) },
  ];

  return (
    <header className="border-b border-v-border px-6 py-2.5 print:border-0 print:px-0">
      <div className="mx-auto flex max-w-3xl items-center justify-between gap-3">
        <h1 className="min-w-0 truncate text-sm font-semibold print:text-xl print:whitespace-normal">{shown}</h1>
        <MenuButton label="Opções da conversa" icon={<MoreIcon />} entries={entries} className="shrink-0 print:hidden" />
      </div>
      <ErrorBox message={error} className="mx-auto mt-2 max-w-3xl print:hidden" />
    </header>
  );
}
