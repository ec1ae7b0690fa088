// The main window's root, and the one module that composes other screens: every other screen
// imports only bindings/, components/, format/ and theme.
import { useCallback, useEffect, useRef, useState } from "react";
import {
  bindings,
  errorMessage,
  onOpenConversation,
  readLastModel,
  type ConversationSummary,
  type PolicyStatus,
  type Unlisten,
  type UserProfile,
} from "../../bindings";
import { NavRail, type ViewKey } from "../../components/NavRail";
import { ApiKeysView } from "../keys/ApiKeysView";
import { ConversationSidebar } from "../chat/ConversationSidebar";
import { ConversationView } from "../chat/ConversationView";
import { toDisplayMessage, type DisplayMessage, type PendingAttachment } from "../chat/displayMessage";
import { GovernanceView } from "../governance/GovernanceView";
import { HomeView } from "../home/HomeView";
import { LoginScreen } from "../login/LoginScreen";
import { SettingsDialog } from "../settings/SettingsDialog";
import { UsageView } from "../usage/UsageView";

export type Phase = "loading" | "login" | "ready";

/**
 * The main window: a loading text, the sign-in screen or the signed-in layout (rail, current
 * view, settings dialog). Holds all conversation state so that switching views keeps the open
 * conversation.
 */
export function MainApp() {
  const [phase, setPhase] = useState<Phase>("loading");
  const [me, setMe] = useState<UserProfile | null>(null);
  const [models, setModels] = useState<string[]>([]);
  const [conversations, setConversations] = useState<ConversationSummary[]>([]);
  const [policy, setPolicy] = useState<PolicyStatus | null>(null);
  const [selectedId, setSelectedId] = useState<number | null>(null);
  const [messages, setMessages] = useState<DisplayMessage[]>([]);
  const [model, setModel] = useState("");
  const [modelLocked, setModelLocked] = useState(false);
  const [, setAttachments] = useState<PendingAttachment[]>([]);
  const [error, setError] = useState("");
  const [settingsOpen, setSettingsOpen] = useState(false);
  const [view, setView] = useState<ViewKey>("home");

  // Asynchronous work reads the latest selection through this, not through a stale closure. It is
  // also written at once wherever the selection changes, so an answer that lands before the next
  // render already sees the change.
  const selectedIdRef = useRef<number | null>(selectedId);
  selectedIdRef.current = selectedId;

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

  const newConversation = useCallback(() => {
    selectedIdRef.current = null;
    setSelectedId(null);
    setMessages([]);
    setModelLocked(false);
    setAttachments([]);
    setError("");
  }, []);

  const openConversation = useCallback(async (id: number) => {
    selectedIdRef.current = id;
    setError("");
    setAttachments([]);
    setSelectedId(id);
    try {
      const detail = await bindings.conversation(id);
      // Only the conversation still selected may fill the view: an answer for one the user has
      // already left (opened another, started a new one) is dropped.
      if (selectedIdRef.current !== id) return;
      setMessages(detail.messages.map(toDisplayMessage));
      setModel(detail.model);
      setModelLocked(true);
    } catch (failure) {
      if (selectedIdRef.current === id) setError(errorMessage(failure));
    }
  }, []);

  const deleteConversation = useCallback(
    async (id: number) => {
      try {
        await bindings.deleteConversation(id);
      } catch {
        // the reload below shows whether the service kept it
      }
      if (id === selectedIdRef.current) newConversation();
      reloadConversations();
    },
    [newConversation, reloadConversations],
  );

  const ready = phase === "ready";

  useEffect(() => {
    if (!ready) return;
    bindings.models().then(
      (list) => {
        setModels(list);
        setModel((current) => current || readLastModel() || list[0] || "");
      },
      () => {},
    );
    reloadConversations();
    reloadPolicy();
  }, [ready, reloadConversations, reloadPolicy]);

  // The quick-ask window hands its conversation over; heard only while signed in.
  useEffect(() => {
    if (!ready) return;
    let stopped = false;
    let unlisten: Unlisten | undefined;
    onOpenConversation((id) => {
      setView("chat");
      void openConversation(id);
      reloadConversations();
    }).then(
      (stop) => {
        if (stopped) stop();
        else unlisten = stop;
      },
      () => {},
    );
    return () => {
      stopped = true;
      unlisten?.();
    };
  }, [ready, openConversation, reloadConversations]);

  async function logout() {
    setSettingsOpen(false);
    try {
      await bindings.logout();
    } catch {
      // the shell forgets the session on its own; the page signs out regardless
    }
    setMe(null);
    newConversation();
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

  const openSettings = () => setSettingsOpen(true);

  return (
    <div className="flex h-full bg-v-bg">
      <NavRail view={view} onSelect={setView} onSettings={openSettings} />
      {view === "home" && (
        <HomeView
          me={me}
          onNavigate={setView}
          onNewChat={() => {
            setView("chat");
            newConversation();
          }}
        />
      )}
      {view === "chat" && (
        <>
          <ConversationSidebar
            me={me}
            conversations={conversations}
            selectedId={selectedId}
            policy={policy}
            onNew={newConversation}
            onSelect={(id) => void openConversation(id)}
            onDelete={(id) => void deleteConversation(id)}
            onSettings={openSettings}
          />
          <ConversationView
            messages={messages}
            models={models}
            model={model}
            modelLocked={modelLocked}
            onModelChange={setModel}
            error={error}
          />
        </>
      )}
      {view === "usage" && <UsageView />}
      {view === "keys" && <ApiKeysView />}
      {view === "governance" && <GovernanceView />}
      <SettingsDialog open={settingsOpen} onClose={() => setSettingsOpen(false)} onLogout={() => void logout()} />
    </div>
  );
}
