import { bindings } from "../../bindings";
import type { MainShortcut } from "../../components/keyboardShortcuts";
import type { ViewKey } from "../../components/NavRail";
import { Store } from "../../components/store";
import type { ConversationStore } from "../chat/conversationStore";
import type { AccountListsStore } from "./accountLists";

/** Where a keyboard shortcut sends the focus once its view is shown; `seq` makes each request new. */
export interface FocusRequest {
  target: "rail" | "composer" | "list";
  seq: number;
}

export interface MainWindow {
  /** The content view the rail shows as current. */
  view: ViewKey;
  /** The focus a shortcut asked for and the view has not served yet. */
  focus: FocusRequest | null;
  settingsOpen: boolean;
}

/** The request number of `focus` when it asks for `target`: a view puts the focus there on each
 *  new number. */
export function focusOn(focus: FocusRequest | null, target: FocusRequest["target"]): number | undefined {
  return focus?.target === target ? focus.seq : undefined;
}

/**
 * What the signed-in main window shows (the current view, the focus a shortcut asked for, the
 * settings dialog), and the rules that reach across its parts: the keyboard shortcuts, a
 * conversation handed over by the quick ask, a conversation deleted from the list.
 */
export class MainWindowStore extends Store<MainWindow> {
  constructor(
    private readonly conversation: Pick<ConversationStore, "startNew" | "open" | "getState">,
    private readonly lists: Pick<AccountListsStore, "reloadConversations">,
  ) {
    super({ view: "home", focus: null, settingsOpen: false });
  }

  /** A view chosen on the rail or from a view: a focus request not yet served is dropped. */
  select = (view: ViewKey) => this.set({ view, focus: null });

  openSettings = () => this.set({ settingsOpen: true });

  closeSettings = () => this.set({ settingsOpen: false });

  /** What a shortcut of `mainShortcut` does. */
  shortcut = (shortcut: MainShortcut) => {
    switch (shortcut.action) {
      case "new-conversation":
        this.show("chat", "composer");
        this.conversation.startNew();
        break;
      case "search-conversations":
        this.show("chat", "list");
        break;
      case "settings":
        this.openSettings();
        break;
      case "view":
        this.show(shortcut.view, "rail");
        break;
    }
  };

  /** The home view's "Nova conversa": the chat view, on a new conversation. */
  newConversation = () => {
    this.select("chat");
    this.conversation.startNew();
  };

  /** The quick-ask window handed its conversation over: shown in the chat view, with the list
   *  reloaded to hold it. */
  handOver = (id: number) => {
    this.select("chat");
    void this.conversation.open(id);
    this.lists.reloadConversations();
  };

  /** Deletes a conversation of the list; the open one gives way to a new conversation. The list
   *  is reloaded even when the delete failed: it shows whether the service kept it. */
  /** Deletes the conversation; resolves with whether the service did. */
  deleteConversation = async (id: number): Promise<boolean> => {
    let deleted = true;
    try {
      await bindings.deleteConversation(id);
    } catch {
      deleted = false; // the reload below shows it
    }
    if (id === this.conversation.getState().selectedId) this.conversation.startNew();
    this.lists.reloadConversations();
    return deleted;
  };

  // Shows `view` and asks for the focus on `target` with a new request.
  private show(view: ViewKey, target: FocusRequest["target"]) {
    this.set((s) => ({ view, focus: { target, seq: (s.focus?.seq ?? 0) + 1 } }));
  }
}
