import type { MainShortcut } from "../../components/keyboardShortcuts";
import { installFakeBridge } from "../../testing/fakeBridge";
import type { ConversationState } from "../chat/conversationStore";
import { focusOn, MainWindowStore } from "./mainWindowStore";

/** A window over a conversation showing conversation 1, recording what is asked of it. */
function setUp() {
  const conversation = {
    startNew: vi.fn(),
    open: vi.fn(() => Promise.resolve()),
    getState: () => ({ selectedId: 1 }) as ConversationState,
  };
  const lists = { reloadConversations: vi.fn() };
  return { conversation, lists, store: new MainWindowStore(conversation, lists) };
}

describe("MainWindowStore", () => {
  it.each<[MainShortcut, object, number]>([
    [{ action: "new-conversation" }, { view: "chat", focus: "composer", settingsOpen: false }, 1],
    [{ action: "search-conversations" }, { view: "chat", focus: "list", settingsOpen: false }, 0],
    [{ action: "settings" }, { view: "usage", focus: undefined, settingsOpen: true }, 0],
    [{ action: "view", view: "keys" }, { view: "keys", focus: "rail", settingsOpen: false }, 0],
  ])("%j from the usage view shows %j, starting %i new conversations", (shortcut, shown, started) => {
    const { store, conversation } = setUp();
    store.select("usage");
    store.shortcut(shortcut);
    const { view, focus, settingsOpen } = store.getState();
    expect({ view, focus: focus?.target, settingsOpen }).toEqual(shown);
    expect(conversation.startNew).toHaveBeenCalledTimes(started);
  });

  it("makes each focus request new, even for the same target, and drops one not served when a view is chosen", () => {
    const { store } = setUp();
    store.shortcut({ action: "view", view: "chat" });
    const first = focusOn(store.getState().focus, "rail");
    store.shortcut({ action: "view", view: "chat" });
    const second = focusOn(store.getState().focus, "rail");
    expect(first).toBeDefined();
    expect(second).not.toBe(first);
    expect(focusOn(store.getState().focus, "composer")).toBeUndefined();

    store.select("home");
    expect(store.getState().focus).toBeNull();
  });

  it.each([
    ["the open conversation gives way to a new one", 1, null, 1],
    ["another conversation leaves the open one alone", 2, null, 0],
    ["a failed delete changes nothing but still reloads the list", 1, { status: 500, message: "Erro 500" }, 1],
  ])("deleting: %s; the list is reloaded", async (_, id, failure, started) => {
    const bridge = installFakeBridge().answer("api_delete", null);
    if (failure) bridge.fail("api_delete", failure);
    const { store, conversation, lists } = setUp();
    await store.deleteConversation(id);
    expect(bridge.argsOf("api_delete")).toStrictEqual([{ path: `/app/conversations/${id}` }]);
    expect(conversation.startNew).toHaveBeenCalledTimes(started);
    expect(lists.reloadConversations).toHaveBeenCalledTimes(1);
  });
});
