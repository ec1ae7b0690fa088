import { memo, useEffect, useState, useSyncExternalStore } from "react";
import { onFileDrop, onOpenConversation, type UserProfile } from "../../bindings";
import { afterPaint } from "../../components/afterPaint";
import { preloadMarkdown } from "../../components/markdown/MarkdownView";
import { renderQueue } from "../../components/markdown/renderQueue";
import { NavRail } from "../../components/NavRail";
import { useSelected } from "../../components/store";
import { useShellEvent } from "../../components/useShellEvent";
import { ConsentDialog } from "../chat/ConsentDialog";
import { ConversationSidebar } from "../chat/ConversationSidebar";
import { ConversationView } from "../chat/ConversationView";
import { Drafts, DraftsContext, draftKey } from "../chat/drafts";
import { useConversationStore } from "../chat/useConversation";
import { GovernanceView } from "../governance/GovernanceView";
import { HomeView } from "../home/HomeView";
import { ApiKeysView } from "../keys/ApiKeysView";
import { SettingsDialog } from "../settings/SettingsDialog";
import { UsageView } from "../usage/UsageView";
import type { AccountListsStore } from "./accountLists";
import { focusOn, type MainWindowStore } from "./mainWindowStore";
import { useMainShortcuts } from "./useMainShortcuts";

// The window renders again for what these do not show (the view, the dialogs, the lists): the
// conversation, with its long answers, renders again only when its own props change.
const Sidebar = memo(ConversationSidebar);
const Conversation = memo(ConversationView);

/**
 * The signed-in main window: the rail, the current view, the settings dialog and the consent
 * question, over the conversation of `ConversationContext`. While it is shown it loads the
 * account's lists and hears the shortcuts (unless a dialog holds the window), the quick ask's
 * hand-over and the files dropped on the window.
 */
export function MainWindow({
  me,
  windowStore,
  lists,
  onSignOut,
}: {
  me: UserProfile;
  windowStore: MainWindowStore;
  lists: AccountListsStore;
  onSignOut: () => void;
}) {
  const conversation = useConversationStore();
  const { view, focus, settingsOpen } = useSyncExternalStore(windowStore.subscribe, windowStore.getState);
  const { models, conversations, policy } = useSyncExternalStore(lists.subscribe, lists.getState);
  const selectedId = useSelected(conversation, (s) => s.selectedId, "now");
  const consent = useSelected(conversation, (s) => s.consent, "now");
  const drafts = useAccountDrafts(me.email);

  useEffect(() => {
    lists.load(conversation.chooseModel);
  }, [lists, conversation]);
  // Answers are what the window is for: once the first view is on screen, the renderer's worker
  // starts and compiles its parser on its own thread, and the renderer loads, so that the first
  // conversation opened renders at full speed. Started with the page, the worker would slow its
  // first paint.
  useEffect(
    () =>
      afterPaint(() => {
        renderQueue().prepare();
        void preloadMarkdown();
      }),
    [],
  );
  useMainShortcuts(!settingsOpen && consent === null, windowStore.shortcut);
  useShellEvent(onOpenConversation, windowStore.handOver);
  // Files dropped anywhere on the window join the next message, whatever view is shown.
  useShellEvent(onFileDrop, conversation.fileDrop);

  return (
    <div className="flex h-full bg-v-bg print:block print:h-auto">
      <NavRail
        view={view}
        onSelect={windowStore.select}
        onSettings={windowStore.openSettings}
        focusCurrent={focusOn(focus, "rail")}
      />
      {view === "home" && <HomeView me={me} onNavigate={windowStore.select} onNewChat={windowStore.newConversation} />}
      {view === "chat" && (
        <>
          <Sidebar
            me={me}
            conversations={conversations}
            selectedId={selectedId}
            policy={policy}
            onNew={conversation.startNew}
            onSelect={conversation.open}
            onDelete={(id) =>
              void windowStore.deleteConversation(id).then((deleted) => deleted && drafts.drop(draftKey(id)))
            }
            onSettings={windowStore.openSettings}
            focusList={focusOn(focus, "list")}
          />
          <DraftsContext value={drafts}>
            <Conversation
              models={models}
              title={conversations.find((c) => c.id === selectedId)?.title}
              focusComposer={focusOn(focus, "composer")}
            />
          </DraftsContext>
        </>
      )}
      {view === "usage" && <UsageView />}
      {view === "keys" && <ApiKeysView />}
      {view === "governance" && <GovernanceView />}
      <SettingsDialog open={settingsOpen} onClose={windowStore.closeSettings} onLogout={onSignOut} />
      {consent && (
        <ConsentDialog
          request={consent.req}
          onConfirm={() => void conversation.confirmConsent()}
          onCancel={conversation.cancelConsent}
        />
      )}
    </div>
  );
}

// The drafts of the signed-in account, read once per account: another account never sees them.
function useAccountDrafts(account: string): Drafts {
  const [drafts, setDrafts] = useState(() => new Drafts(account));
  if (drafts.account !== account) {
    const next = new Drafts(account);
    setDrafts(next);
    return next;
  }
  return drafts;
}
