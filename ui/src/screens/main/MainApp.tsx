// The main window's root, and the one module that composes other screens: every other screen
// imports only bindings/, components/, format/ and theme.
import { memo, useCallback, useEffect, useState } from "react";
import {
  bindings,
  onFileDrop,
  onOpenConversation,
  type ConversationSummary,
  type PolicyStatus,
  type UserProfile,
} from "../../bindings";
import { mainShortcut } from "../../components/keyboardShortcuts";
import { NavRail, type ViewKey } from "../../components/NavRail";
import { useSelected } from "../../components/store";
import { useShellEvent } from "../../components/useShellEvent";
import { ApiKeysView } from "../keys/ApiKeysView";
import { ConsentDialog } from "../chat/ConsentDialog";
import { ConversationSidebar } from "../chat/ConversationSidebar";
import { ConversationView } from "../chat/ConversationView";
import { ConversationContext, useConversation } from "../chat/useConversation";
import { GovernanceView } from "../governance/GovernanceView";
import { HomeView } from "../home/HomeView";
import { LoginScreen } from "../login/LoginScreen";
import { SettingsDialog } from "../settings/SettingsDialog";
import { UsageView } from "../usage/UsageView";

type Phase = "loading" | "login" | "ready";

// Where a keyboard shortcut sends the focus once its view is shown; `seq` makes each request new.
interface FocusRequest {
  target: "rail" | "composer" | "list";
  seq: number;
}

// Streamed tokens re-render the window many times a second; the list beside them need not.
const Sidebar = memo(ConversationSidebar);

/**
 * The main window: a loading text, the sign-in screen or the signed-in layout (rail, current
 * view, settings dialog, consent dialog). The conversation lives here, above the views, so that
 * switching views keeps the open conversation and its pending files.
 */
export function MainApp() {
  const [phase, setPhase] = useState<Phase>("loading");
  const [me, setMe] = useState<UserProfile | null>(null);
  const [models, setModels] = useState<string[]>([]);
  const [conversations, setConversations] = useState<ConversationSummary[]>([]);
  const [policy, setPolicy] = useState<PolicyStatus | null>(null);
  const [settingsOpen, setSettingsOpen] = useState(false);
  const [view, setView] = useState<ViewKey>("home");
  const [focus, setFocus] = useState<FocusRequest | null>(null);

  useEffect(() => {
    let alive = true;
    (async () => {
      try {
        const status = await bindings.sessionStatus();
        if (!status.has_session) {
          if (alive) setPhase("login");
          return;
        }
        const user = await bindings.me();
        if (!alive) return;
        setMe(user);
        setPhase("ready");
      } catch {
        if (alive) setPhase("login");
      }
    })();
    return () => {
      alive = false;
    };
  }, []);

  const reloadConversations = useCallback(() => {
    bindings.conversations().then(setConversations, () => {});
  }, []);

  const reloadPolicy = useCallback(() => {
    bindings.myPolicy().then(setPolicy, () => {});
  }, []);

  const conversation = useConversation({
    onUnauthorized: () => setPhase("login"),
    onAnswered: () => {
      reloadConversations();
      reloadPolicy();
    },
  });
  const selectedId = useSelected(conversation, (s) => s.selectedId, "now");
  const consent = useSelected(conversation, (s) => s.consent, "now");

  const deleteConversation = useCallback(
    async (id: number) => {
      try {
        await bindings.deleteConversation(id);
      } catch {
        // the reload below shows whether the service kept it
      }
      if (id === conversation.getState().selectedId) conversation.startNew();
      reloadConversations();
    },
    [conversation, reloadConversations],
  );

  const openConversation = useCallback((id: number) => void conversation.open(id), [conversation]);
  const deleteRow = useCallback((id: number) => void deleteConversation(id), [deleteConversation]);
  const openSettings = useCallback(() => setSettingsOpen(true), []);

  const ready = phase === "ready";
  const modal = settingsOpen || consent !== null;

  // A view chosen any other way drops a focus request that has not been served.
  const select = useCallback((key: ViewKey) => {
    setView(key);
    setFocus(null);
  }, []);

  // The main window's shortcuts, heard while signed in and no dialog holds the window.
  useEffect(() => {
    if (!ready || modal) return;
    const onKeyDown = (event: KeyboardEvent) => {
      const shortcut = mainShortcut(event);
      if (!shortcut) return;
      event.preventDefault();
      const request = (target: FocusRequest["target"]) => setFocus((was) => ({ target, seq: (was?.seq ?? 0) + 1 }));
      switch (shortcut.action) {
        case "new-conversation":
          setView("chat");
          conversation.startNew();
          request("composer");
          break;
        case "search-conversations":
          setView("chat");
          request("list");
          break;
        case "settings":
          setSettingsOpen(true);
          break;
        case "view":
          setView(shortcut.view);
          request("rail");
          break;
      }
    };
    window.addEventListener("keydown", onKeyDown);
    return () => window.removeEventListener("keydown", onKeyDown);
  }, [ready, modal, conversation]);

  useEffect(() => {
    if (!ready) return;
    bindings.models().then(
      (list) => {
        setModels(list);
        conversation.chooseModel(list);
      },
      () => {},
    );
    reloadConversations();
    reloadPolicy();
  }, [ready, conversation, reloadConversations, reloadPolicy]);

  // The quick-ask window hands its conversation over; heard only while signed in.
  useShellEvent(
    onOpenConversation,
    (id: number) => {
      select("chat");
      void conversation.open(id);
      reloadConversations();
    },
    ready,
  );

  // Files dropped anywhere on the window join the next message, whatever view is shown.
  useShellEvent(onFileDrop, (drop) => void conversation.fileDrop(drop), ready);

  async function logout() {
    setSettingsOpen(false);
    try {
      await bindings.logout();
    } catch {
      // the shell forgets the session on its own; the page signs out regardless
    }
    setMe(null);
    conversation.startNew();
    setConversations([]);
    setPolicy(null);
    setPhase("login");
  }

  if (phase === "loading") {
    return <div className="flex h-full items-center justify-center bg-v-bg text-v-muted">Carregando...</div>;
  }

  if (phase === "login" || !me) {
    return (
      <div className="h-full bg-v-bg">
        <LoginScreen
          onLoggedIn={(user) => {
            setMe(user);
            setPhase("ready");
          }}
        />
      </div>
    );
  }

  return (
    <div className="flex h-full bg-v-bg">
      <NavRail
        view={view}
        onSelect={select}
        onSettings={openSettings}
        focusCurrent={focus?.target === "rail" ? focus.seq : undefined}
      />
      {view === "home" && (
        <HomeView
          me={me}
          onNavigate={select}
          onNewChat={() => {
            select("chat");
            conversation.startNew();
          }}
        />
      )}
      {view === "chat" && (
        <>
          <Sidebar
            me={me}
            conversations={conversations}
            selectedId={selectedId}
            policy={policy}
            onNew={conversation.startNew}
            onSelect={openConversation}
            onDelete={deleteRow}
            onSettings={openSettings}
            focusList={focus?.target === "list" ? focus.seq : undefined}
          />
          <ConversationContext value={conversation}>
            <ConversationView models={models} focusComposer={focus?.target === "composer" ? focus.seq : undefined} />
          </ConversationContext>
        </>
      )}
      {view === "usage" && <UsageView />}
      {view === "keys" && <ApiKeysView />}
      {view === "governance" && <GovernanceView />}
      <SettingsDialog open={settingsOpen} onClose={() => setSettingsOpen(false)} onLogout={() => void logout()} />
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
