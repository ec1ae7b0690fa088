// The main window's root, and the one folder that composes other screens: every other screen
// imports only bindings/, components/, format/ and theme.
import { useState } from "react";
import { LoginScreen } from "../login/LoginScreen";
import { ConversationContext, useConversation } from "../chat/useConversation";
import { AccountListsStore } from "./accountLists";
import { MainWindow } from "./MainWindow";
import { MainWindowStore } from "./mainWindowStore";
import { useSession } from "./session";

/**
 * The main window: a loading text, the sign-in screen or the signed-in window. Its stores live
 * here, above the sign-in, so that a session that expires keeps the open conversation with its
 * pending files, the chosen view and the account's lists for whoever signs in; signing out
 * forgets the conversation and the lists.
 */
export function MainApp() {
  const [session, sessionStore] = useSession();
  const [lists] = useState(() => new AccountListsStore());
  const conversation = useConversation({ onUnauthorized: sessionStore.expired, onAnswered: lists.answered });
  const [windowStore] = useState(() => new MainWindowStore(conversation, lists));

  if (session.phase === "loading") {
    return <div className="flex h-full items-center justify-center bg-v-bg text-v-muted">Carregando...</div>;
  }

  if (session.phase === "login" || !session.me) {
    return (
      <div className="h-full bg-v-bg">
        <LoginScreen onLoggedIn={sessionStore.signedIn} />
      </div>
    );
  }

  const signOut = () => {
    windowStore.closeSettings();
    void sessionStore.signOut(() => {
      conversation.startNew();
      lists.forget();
    });
  };

  return (
    <ConversationContext value={conversation}>
      <MainWindow me={session.me} windowStore={windowStore} lists={lists} onSignOut={signOut} />
    </ConversationContext>
  );
}
