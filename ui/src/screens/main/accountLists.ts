import { bindings, type ConversationSummary, type PolicyStatus } from "../../bindings";
import { Store } from "../../components/store";

// After an answer, the lists wait this long before they reload: reloaded at once, they come back
// and render again in the frames that draw the answer's end, a round trip to the render worker
// behind its last piece, and hold that frame back.
export const RELOAD_AFTER_ANSWER_MS = 300;

export interface AccountLists {
  /** The models the service offers the account: the picker's. */
  models: string[];
  /** The sidebar's conversations. */
  conversations: ConversationSummary[];
  /** The spending policy and the month's spending: the sidebar's foot. */
  policy: PolicyStatus | null;
}

/**
 * What the main window shows of the signed-in account beside its views, loaded in the
 * background: a load that fails leaves its list as it was, and says nothing.
 */
export class AccountListsStore extends Store<AccountLists> {
  constructor() {
    super({ models: [], conversations: [], policy: null });
  }

  /** Loads the three lists at once; `onModels` is handed the models when they come. */
  load = (onModels: (models: string[]) => void) => {
    bindings.models().then(
      (models) => {
        this.set({ models });
        onModels(models);
      },
      () => {},
    );
    this.reloadConversations();
    this.reloadPolicy();
  };

  reloadConversations = () => {
    bindings.conversations().then((conversations) => this.set({ conversations }), () => {});
  };

  reloadPolicy = () => {
    bindings.myPolicy().then((policy) => this.set({ policy }), () => {});
  };

  /** An answer was received in full: the conversation list and the month's spending have moved.
   *  Answers that end within the wait reload the lists once. */
  answered = () => {
    if (this.reloadTimer !== undefined) return;
    this.reloadTimer = setTimeout(() => {
      this.reloadTimer = undefined;
      this.reloadConversations();
      this.reloadPolicy();
    }, RELOAD_AFTER_ANSWER_MS);
  };

  private reloadTimer: ReturnType<typeof setTimeout> | undefined;

  /** Signed out: no conversation or spending of that account stays. The models stay until the
   *  next sign-in loads them again. */
  forget = () => {
    clearTimeout(this.reloadTimer);
    this.reloadTimer = undefined;
    this.set({ conversations: [], policy: null });
  };
}
