import {
  bindings,
  errorMessage,
  errorStatus,
  openConversationInMain,
  readLastModel,
  setWindowSize,
  streamChat,
} from "../../bindings";
import { Store } from "../../components/store";

const QUICKASK_WIDTH = 680;
const QUICKASK_COLLAPSED_HEIGHT = 92;
const QUICKASK_EXPANDED_HEIGHT = 460;

const NO_SESSION = "Faça login pela janela principal primeiro.";
const NO_MODEL = "Nenhum modelo disponível na sua conta.";
const SESSION_EXPIRED = "Sessão expirada — entre de novo pela janela principal.";

interface QuickAskState {
  /** The text in the prompt. */
  question: string;
  /** The newest question's answer, as streamed so far. */
  answer: string;
  /** From Enter until that question's commands settle. */
  generating: boolean;
  /** Shown in place of the answer; empty when there is none. */
  error: string;
  /** The conversation this session writes to; null until its first question creates it. */
  conversation: number | null;
  expanded: boolean;
  /** The person stopped the newest answer before its end. */
  interrupted: boolean;
}

const INITIAL: QuickAskState = {
  question: "",
  answer: "",
  generating: false,
  error: "",
  conversation: null,
  expanded: false,
  interrupted: false,
};

// A refusal of the store's own: shown as it is, and no command runs after it.
class Stop extends Error {}

function resize(height: number) {
  void setWindowSize(QUICKASK_WIDTH, height).catch(() => {});
}

/**
 * The quick-ask window's session: a question is sent to one conversation, created on the first
 * question with the remembered model (or the account's first), and its answer streams into the
 * panel; later questions go to the same conversation until "Nova pergunta" or the hand-over to
 * the main window. Hiding the window keeps everything.
 */
export class QuickAskStore extends Store<QuickAskState> {
  // True from the start of a submission until it settles; the focus-loss rule reads it, and no
  // second question starts meanwhile, so one creation of the conversation is ever under way.
  private busy = false;
  // Bumped by "Nova pergunta": work of an earlier session no longer changes the prompt or the
  // conversation the next question goes to.
  private session = 0;
  // The stop of the question in progress.
  private stopping: AbortController | null = null;

  constructor() {
    super(INITIAL);
  }

  setQuestion = (question: string) => this.set({ question });

  /** Enter in the prompt. Nothing for a blank question or while one is in progress. */
  submit = async (): Promise<void> => {
    const text = this.state.question.trim();
    if (!text || this.state.generating || this.busy) return;
    this.busy = true;
    const stop = new AbortController();
    this.stopping = stop;
    this.set({ error: "", answer: "", interrupted: false, generating: true, expanded: true });
    resize(QUICKASK_EXPANDED_HEIGHT);
    try {
      const status = await bindings.sessionStatus();
      if (!status.has_session) throw new Stop(NO_SESSION);
      const session = this.session;
      const conversation = await this.conversationOf(session);
      // The question leaves the prompt only once it has somewhere to go, unless the session was
      // reset meanwhile and the prompt holds a new one.
      if (session === this.session) this.set({ question: "" });
      const onToken = (token: string) => this.set((s) => ({ answer: s.answer + token }));
      const end = await streamChat(conversation, text, null, false, onToken, undefined, stop.signal);
      if (end === "stopped") this.set({ interrupted: true });
    } catch (failure) {
      // After "Parar" the note is the one report of how the answer ended.
      if (stop.signal.aborted) return this.set({ interrupted: true });
      const message =
        failure instanceof Stop
          ? failure.message
          : errorStatus(failure) === 401
            ? SESSION_EXPIRED
            : errorMessage(failure);
      this.set({ error: message });
    } finally {
      this.stopping = null;
      this.busy = false;
      this.set({ generating: false });
    }
  };

  /** "Parar": the answer ends where it is, its text kept and noted. */
  stop = () => this.stopping?.abort();

  /** "Nova pergunta": the next question starts a new conversation. A stream in flight runs on. */
  reset = () => {
    this.session++;
    this.set({ question: "", answer: "", error: "", conversation: null, expanded: false, interrupted: false });
    resize(QUICKASK_COLLAPSED_HEIGHT);
  };

  /** "Continuar no app": opens the conversation in the main window, shows it, hides this one and
   *  starts afresh. A failing step ends the hand-over there; the session stays as it was. */
  continueInApp = async (): Promise<void> => {
    const conversation = this.state.conversation;
    if (conversation === null) return;
    try {
      await openConversationInMain(conversation);
      await bindings.showMain();
      await bindings.hideQuickAsk();
    } catch {
      return;
    }
    this.reset();
  };

  /** The window lost the focus: it hides, unless a question is in progress. */
  blurred = () => {
    if (!this.busy) this.hide();
  };

  hide = () => void bindings.hideQuickAsk().catch(() => {});

  // The session's conversation, created on its first question with the remembered model or the
  // account's first. A failed creation is tried again by the next question; a session reset
  // while it was being made does not take it, though the question that made it still goes there.
  private async conversationOf(session: number): Promise<number> {
    if (this.state.conversation !== null) return this.state.conversation;
    const model = readLastModel() || (await bindings.models())[0] || "";
    if (!model) throw new Stop(NO_MODEL);
    const { id } = await bindings.createConversation(model);
    if (session === this.session) this.set({ conversation: id });
    return id;
  }
}
