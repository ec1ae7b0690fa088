import {
  bindings,
  errorMessage,
  errorStatus,
  getConsentRequest,
  readLastModel,
  writeLastModel,
  type ConsentRequest,
  type FileDrop,
} from "../../bindings";
import { ConversationTarget } from "../../components/conversationTarget";
import { toDisplayMessage, type DisplayMessage, type PendingAttachment } from "./displayMessage";

/** A consent question waiting for the user: the request and the send it would repeat. */
interface PendingConsent {
  req: ConsentRequest;
  content: string;
  ids: number[] | null;
}

/** Everything the conversation view shows, and the next message's files. */
export interface ConversationState {
  /** The open conversation; null for a new one not yet created on the service. */
  selectedId: number | null;
  messages: DisplayMessage[];
  /** The picker's value, and the model of the next conversation created. */
  model: string;
  modelLocked: boolean;
  streaming: boolean;
  /** The strip: files attached to the next message. */
  attachments: PendingAttachment[];
  dragOver: boolean;
  /** The banner text; empty when there is none. */
  error: string;
  consent: PendingConsent | null;
}

/** What the conversation asks of the window around it. */
export interface ConversationEvents {
  /** The service no longer knows the session: show the sign-in screen. */
  onUnauthorized(): void;
  /** An answer was received in full: the conversation list and the spending have moved. */
  onAnswered(): void;
}

export const CONSENT_CANCELLED = "Envio cancelado — esse modelo precisa do OCR pra ler o anexo.";

const INITIAL: ConversationState = {
  selectedId: null,
  messages: [],
  model: "",
  modelLocked: false,
  streaming: false,
  attachments: [],
  dragOver: false,
  error: "",
  consent: null,
};

/**
 * The state of the main window's conversation and the rules that change it: open and start
 * conversations, send, stream the answer, ask for consent, upload dropped files in drop order,
 * estimate and remove them. Plain TypeScript, so the rules are tested without rendering;
 * `useConversation` connects it to React.
 *
 * The state is replaced, never mutated, so each change is a new snapshot. Work that outlives a
 * change of conversation (a stream, an upload, an open) carries the `generation` it started in,
 * and applies its results only while that conversation is still the one shown. Sends and uploads
 * write to the shown conversation's `ConversationTarget`, which creates a new conversation on the
 * service when it is first needed.
 */
export class ConversationStore {
  private state: ConversationState = INITIAL;
  private readonly listeners = new Set<() => void>();
  // Bumped whenever the view switches to another conversation (opened, or a new one started).
  private generation = 0;
  // Where sends and uploads go: the shown conversation, or the new one to create.
  private target = this.targetFor(null);
  // Uploads run one after another, in the order their files were dropped.
  private uploads: Promise<void> = Promise.resolve();
  // The repaint that will tell listeners of the streamed pieces received since the last one.
  private frame: number | null = null;

  constructor(private readonly events: ConversationEvents) {}

  getState = (): ConversationState => this.state;

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  /** Applies a change at once. Listeners hear of it at once too, or, for a change that comes
   *  many times a second (a streamed piece), once before the next repaint: the view then renders
   *  each frame's pieces together instead of each piece on its own. */
  private set(
    change: Partial<ConversationState> | ((s: ConversationState) => Partial<ConversationState>),
    tell: "now" | "before-paint" = "now",
  ) {
    const patch = typeof change === "function" ? change(this.state) : change;
    this.state = { ...this.state, ...patch };
    if (tell === "before-paint") {
      this.frame ??= requestAnimationFrame(this.notify);
      return;
    }
    if (this.frame !== null) cancelAnimationFrame(this.frame);
    this.notify();
  }

  private readonly notify = () => {
    this.frame = null;
    for (const listener of [...this.listeners]) listener();
  };

  /** The first model of the service's list, unless one is chosen already or remembered. */
  chooseModel = (models: string[]) => {
    if (this.state.model) return;
    this.set({ model: readLastModel() || models[0] || "" });
  };

  setModel = (model: string) => this.set({ model });

  /** An empty conversation that exists only here until its first message or file. */
  startNew = () => {
    this.generation++;
    this.target = this.targetFor(null);
    this.set({ selectedId: null, messages: [], modelLocked: false, attachments: [], error: "" });
  };

  /** Shows a stored conversation; a failure goes to the banner and leaves the view as it was. */
  open = async (id: number) => {
    const generation = ++this.generation;
    this.target = this.targetFor(id);
    this.set({ selectedId: id, error: "", attachments: [] });
    try {
      const detail = await bindings.conversation(id);
      if (generation !== this.generation) return;
      this.set({ messages: detail.messages.map(toDisplayMessage), model: detail.model, modelLocked: true });
    } catch (failure) {
      if (generation === this.generation) this.set({ error: errorMessage(failure) });
    }
  };

  /** Sends a message with the strip's files; refused while an answer is streaming. */
  send = (text: string): Promise<void> => {
    if (this.state.streaming) return Promise.resolve();
    const taken = this.state.attachments;
    this.set((s) => ({
      attachments: [],
      messages: [...s.messages, { role: "user", content: text, attachments: taken }, pendingAnswer()],
    }));
    return this.stream(text, taken.length > 0 ? taken.map((a) => a.id) : null, false);
  };

  /** "Continuar": the same message again, this time letting the service extract the files. */
  confirmConsent = (): Promise<void> => {
    const consent = this.state.consent;
    if (!consent) return Promise.resolve();
    this.set((s) => ({ consent: null, messages: [...s.messages, pendingAnswer()] }));
    return this.stream(consent.content, consent.ids, true);
  };

  /** "Cancelar": the message stays in the list, unsent; its files do not return to the strip. */
  cancelConsent = () => this.set({ consent: null, error: CONSENT_CANCELLED });

  /** A drag over the window, or the drop that ends it: dropped files are uploaded in order. */
  fileDrop = (drop: FileDrop): Promise<void> => {
    if (drop.type === "enter") this.set({ dragOver: true });
    else if (drop.type === "leave") this.set({ dragOver: false });
    else if (drop.type === "drop") {
      this.set({ dragOver: false });
      for (const path of drop.paths) this.uploads = this.uploads.then(() => this.upload(path));
    }
    return this.uploads;
  };

  /** Takes a file off the strip at once; the service forgets it in the background. */
  removeAttachment = (id: number) => {
    this.set((s) => ({ attachments: s.attachments.filter((a) => a.id !== id) }));
    const conversation = this.state.selectedId;
    if (conversation !== null) bindings.deleteAttachment(conversation, id).catch(() => {});
  };

  private async stream(content: string, ids: number[] | null, consent: boolean): Promise<void> {
    const generation = this.generation;
    this.set({ error: "", streaming: true });
    const shown = () => generation === this.generation;
    try {
      await this.target.send({
        content,
        attachmentIds: ids,
        consent,
        onToken: (token) =>
          shown() && this.updateLast((m) => ({ ...m, content: m.content + token }), "before-paint"),
        onReasoning: (piece) =>
          shown() && this.updateLast((m) => ({ ...m, reasoning: (m.reasoning ?? "") + piece }), "before-paint"),
      });
      if (shown()) this.updateLast((m) => ({ ...m, pending: false }));
      this.events.onAnswered();
    } catch (failure) {
      if (shown()) this.settleFailedAnswer();
      const request = getConsentRequest(failure);
      if (errorStatus(failure) === 401) this.events.onUnauthorized();
      if (!shown()) return;
      if (request && !consent) this.set({ consent: { req: request, content, ids } });
      else this.set({ error: errorMessage(failure) });
    } finally {
      this.set({ streaming: false });
    }
  }

  // An answer that never received text goes; one cut midway keeps what it received.
  private settleFailedAnswer() {
    const last = this.state.messages.at(-1);
    if (!last?.pending) return;
    if (last.content === "") this.set((s) => ({ messages: s.messages.slice(0, -1) }));
    else this.updateLast((m) => ({ ...m, pending: false }));
  }

  private updateLast(change: (m: DisplayMessage) => DisplayMessage, tell: "now" | "before-paint" = "now") {
    this.set(
      (s) => (s.messages.length === 0 ? {} : { messages: [...s.messages.slice(0, -1), change(s.messages.at(-1)!)] }),
      tell,
    );
  }

  /**
   * The conversation `id` shown (null for a new one). A new one is created with the model picked
   * when it is first needed, which is then remembered for the next start; the view learns of it
   * only while it still shows that conversation.
   */
  private targetFor(id: number | null): ConversationTarget {
    const generation = this.generation;
    return new ConversationTarget(
      id,
      async () => {
        const model = this.state.model;
        const created = await bindings.createConversation(model);
        writeLastModel(model);
        return created.id;
      },
      (created) => {
        if (generation === this.generation) this.set({ selectedId: created, modelLocked: true });
      },
    );
  }

  private async upload(path: string) {
    const generation = this.generation;
    const target = this.target;
    try {
      const conversation = await target.ensure();
      const info = await bindings.uploadAttachment(conversation, path);
      if (generation !== this.generation) return;
      this.set((s) => ({ attachments: [...s.attachments, info] }));
      bindings.estimateAttachment(conversation, info.id, this.state.model).then(
        (estimate) =>
          this.set((s) => ({ attachments: s.attachments.map((a) => (a.id === info.id ? { ...a, estimate } : a)) })),
        () => {},
      );
    } catch (failure) {
      if (generation === this.generation) this.set({ error: errorMessage(failure) });
    }
  }
}

function pendingAnswer(): DisplayMessage {
  return { role: "assistant", content: "", pending: true };
}
