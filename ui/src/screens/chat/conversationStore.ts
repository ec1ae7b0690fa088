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
import { markStage } from "../../components/benchSwitches";
import { renderAhead } from "../../components/markdown/MarkdownView";
import { Store, type Tell } from "../../components/store";
import { ConversationTarget } from "./conversationTarget";
import { toDisplayMessage, type DisplayMessage, type PendingAttachment, type UploadingFile } from "./displayMessage";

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
  /** The strip's files still uploading, or waiting for their turn, in drop order. */
  uploading: UploadingFile[];
  dragOver: boolean;
  /** The banner text; empty when there is none. */
  error: string;
  /** The banner's failure was the connection's or the service's own: the send may be tried again. */
  retryable: boolean;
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
  uploading: [],
  dragOver: false,
  error: "",
  retryable: false,
  consent: null,
};

/** An upload that lasts longer than this shows its progress on its chip. */
export const SLOW_UPLOAD_MS = 500;

/** How long an opened conversation waits at most for its last answer's render before it shows:
 *  about what a warm worker takes for a long answer. A worker still warming up is not waited for. */
export const FIRST_FRAME_WAIT_MS = 40;

const delay = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

function fileNameOf(path: string): string {
  return path.split(/[\\/]/).filter(Boolean).pop() ?? path;
}

/**
 * The state of the main window's conversation and the rules that change it: open and start
 * conversations, send, stream the answer, ask for consent, upload dropped files in drop order,
 * estimate and remove them. Plain TypeScript, so the rules are tested without rendering;
 * `useConversation` connects it to React.
 *
 * Streamed pieces (tokens, reasoning) are told before the next repaint (`Store`'s
 * `"before-paint"`), every other change at once. Work that outlives a change of conversation (a
 * stream, an upload, an open) carries the `generation` it started in, and applies its results
 * only while that conversation is still the one shown. Sends and uploads write to the shown
 * conversation's `ConversationTarget`, which creates a new conversation on the service when it is
 * first needed.
 */
export class ConversationStore extends Store<ConversationState> {
  // Bumped whenever the view switches to another conversation (opened, or a new one started).
  private generation = 0;
  // Where sends and uploads go: the shown conversation, or the new one to create.
  private target = this.targetFor(null);
  // Uploads run one after another, in the order their files were dropped.
  private uploads: Promise<void> = Promise.resolve();
  private nextUploadKey = 1;
  // The stop of each upload under way, by its chip's key.
  private readonly uploadStops = new Map<number, AbortController>();
  // The answer streaming now (its place in the list, its stop); null once it ended or was stopped.
  private active: { at: number; stop: AbortController } | null = null;
  // The send the banner offers to try again, and the place of the answer it left with text.
  private failedSend: { content: string; ids: number[] | null; consent: boolean; answerAt: number | null } | null =
    null;

  constructor(private readonly events: ConversationEvents) {
    super(INITIAL);
  }

  /** Hears of every change but the streamed pieces: the list, which must not render its whole
   *  history again on every frame of an answer. Only the streaming answer's own row follows the
   *  pieces, through `subscribe`. */
  subscribeList = this.subscribeToNow;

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
    this.stopUploads();
    this.set({ selectedId: null, messages: [], modelLocked: false, attachments: [], uploading: [], ...NO_ERROR });
  };

  /** Shows a stored conversation; a failure goes to the banner and leaves the view as it was. */
  open = async (id: number) => {
    const generation = ++this.generation;
    this.target = this.targetFor(id);
    this.stopUploads();
    this.set({ selectedId: id, ...NO_ERROR, attachments: [], uploading: [] });
    try {
      markStage("conversation-requested");
      const detail = await bindings.conversation(id);
      markStage("conversation-received");
      if (generation !== this.generation) return;
      const messages = detail.messages.map(toDisplayMessage);
      // The list opens at its end. Shown while its last answer is still on the worker, the list's
      // first frame would hold that answer as text and lay it out again a frame later.
      const rendering = messages
        .slice(-2)
        .filter((m) => m.role === "assistant" && m.content !== "")
        .map((m) => renderAhead(m.content))
        .filter((p) => p !== undefined);
      if (rendering.length > 0) await Promise.race([Promise.all(rendering), delay(FIRST_FRAME_WAIT_MS)]);
      if (generation !== this.generation) return;
      this.set({ messages, model: detail.model, modelLocked: true });
    } catch (failure) {
      if (generation === this.generation) this.set({ error: errorMessage(failure), retryable: false });
    }
  };

  /** Sends a message with the strip's files; refused while an answer is streaming. */
  send = (text: string): Promise<void> => {
    if (this.state.streaming) return Promise.resolve();
    const taken = this.state.attachments;
    this.set((s) => ({
      attachments: [],
      messages: [
        ...s.messages,
        { role: "user", content: text, attachments: taken, createdAt: new Date().toISOString() },
        pendingAnswer(s.model),
      ],
    }));
    return this.stream(text, taken.length > 0 ? taken.map((a) => a.id) : null, false);
  };

  /** "Continuar": the same message again, this time letting the service extract the files. */
  confirmConsent = (): Promise<void> => {
    const consent = this.state.consent;
    if (!consent) return Promise.resolve();
    this.set((s) => ({ consent: null, messages: [...s.messages, pendingAnswer(s.model)] }));
    return this.stream(consent.content, consent.ids, true);
  };

  /** "Cancelar": the message stays in the list, unsent; its files do not return to the strip. */
  cancelConsent = () => this.set({ consent: null, error: CONSENT_CANCELLED, retryable: false });

  /** "Parar": the answer ends where it is, its text kept, and the field takes the next message at
   *  once. Whether the stop or the answer's own end came first, the answer ends only once: marked
   *  interrupted when the stop ended it, as a whole answer when it had just finished. */
  stop = () => {
    if (!this.active) return;
    this.active.stop.abort();
    this.active = null;
    this.set({ streaming: false });
  };

  /** "Tentar de novo": the failed send again, with the same text, files and consent; the user's
   *  message is not repeated, and an answer the failure cut short gives way to the new one. */
  retry = (): Promise<void> => {
    const failed = this.failedSend;
    if (!failed || !this.state.retryable || this.state.streaming) return Promise.resolve();
    this.set((s) => ({
      messages: [...s.messages.filter((_, i) => i !== failed.answerAt), pendingAnswer(s.model)],
    }));
    return this.stream(failed.content, failed.ids, failed.consent);
  };

  /** A drag over the window, or the drop that ends it: dropped files are uploaded in order. */
  fileDrop = (drop: FileDrop): Promise<void> => {
    if (drop.type === "enter") this.set({ dragOver: true });
    else if (drop.type === "leave") this.set({ dragOver: false });
    else if (drop.type === "drop") {
      const chips = drop.paths.map((path) => ({ key: this.nextUploadKey++, fileName: fileNameOf(path), sent: 0, total: 0, slow: false }));
      this.set((s) => ({ dragOver: false, uploading: [...s.uploading, ...chips] }));
      drop.paths.forEach((path, i) => (this.uploads = this.uploads.then(() => this.upload(chips[i].key, path))));
    }
    return this.uploads;
  };

  /** Takes a file that is still uploading off the strip: its transfer ends, and a file that
   *  reached the service at that very moment is deleted there, so no attachment stays behind. */
  removeUpload = (key: number) => {
    this.uploadStops.get(key)?.abort();
    this.set((s) => ({ uploading: s.uploading.filter((u) => u.key !== key) }));
  };

  /** Takes a file off the strip at once; the service forgets it in the background. */
  removeAttachment = (id: number) => {
    this.set((s) => ({ attachments: s.attachments.filter((a) => a.id !== id) }));
    const conversation = this.state.selectedId;
    if (conversation !== null) bindings.deleteAttachment(conversation, id).catch(() => {});
  };

  // Streams the answer into the pending answer last in the list.
  private async stream(content: string, ids: number[] | null, consent: boolean): Promise<void> {
    const generation = this.generation;
    const at = this.state.messages.length - 1;
    const mine = { at, stop: new AbortController() };
    this.active = mine;
    this.failedSend = null;
    this.set({ ...NO_ERROR, streaming: true });
    const shown = () => generation === this.generation;
    const grow = (change: (m: DisplayMessage) => DisplayMessage) => shown() && this.updateAt(at, change, "before-paint");
    try {
      const end = await this.target.send({
        content,
        attachmentIds: ids,
        consent,
        onToken: (token) => grow((m) => ({ ...m, content: m.content + token })),
        onReasoning: (piece) => grow((m) => ({ ...m, reasoning: (m.reasoning ?? "") + piece })),
        signal: mine.stop.signal,
      });
      if (shown()) this.updateAt(at, (m) => ({ ...m, pending: false, ...(end === "stopped" && { interrupted: true }) }));
      this.events.onAnswered();
    } catch (failure) {
      if (errorStatus(failure) === 401) this.events.onUnauthorized();
      if (!shown()) return;
      // Once the person has stopped the answer, how it then ended is not news: the note says it.
      if (mine.stop.signal.aborted) return this.updateAt(at, (m) => ({ ...m, pending: false, interrupted: true }));
      const kept = this.settleFailedAnswer(at);
      const request = getConsentRequest(failure);
      if (request && !consent) return this.set({ consent: { req: request, content, ids } });
      const retryable = isConnectionOrServiceFailure(failure);
      if (retryable) this.failedSend = { content, ids, consent, answerAt: kept ? at : null };
      this.set({ error: errorMessage(failure), retryable });
    } finally {
      if (this.active === mine) {
        this.active = null;
        this.set({ streaming: false });
      }
    }
  }

  // An answer that never received text goes; one cut midway keeps what it received. Says which.
  private settleFailedAnswer(at: number): boolean {
    const answer = this.state.messages[at];
    if (!answer?.pending) return false;
    if (answer.content !== "") {
      this.updateAt(at, (m) => ({ ...m, pending: false }));
      return true;
    }
    this.set((s) => ({ messages: s.messages.filter((_, i) => i !== at) }));
    return false;
  }

  private updateAt(at: number, change: (m: DisplayMessage) => DisplayMessage, tell: Tell = "now") {
    this.set(
      (s) => (at in s.messages ? { messages: s.messages.map((m, i) => (i === at ? change(m) : m)) } : {}),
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

  private stopUploads() {
    for (const stop of this.uploadStops.values()) stop.abort();
  }

  private updateUpload(key: number, change: Partial<UploadingFile>) {
    this.set((s) => ({ uploading: s.uploading.map((u) => (u.key === key ? { ...u, ...change } : u)) }));
  }

  private async upload(key: number, path: string) {
    // Removed, or left with its conversation, before its turn came.
    if (!this.state.uploading.some((u) => u.key === key)) return;
    const generation = this.generation;
    const stop = new AbortController();
    this.uploadStops.set(key, stop);
    const slow = setTimeout(() => this.updateUpload(key, { slow: true }), SLOW_UPLOAD_MS);
    const target = this.target;
    try {
      const conversation = await target.ensure();
      if (stop.signal.aborted) return;
      const info = await bindings.uploadAttachment(conversation, path, {
        onProgress: (sent, total) => this.updateUpload(key, { sent, total }),
        signal: stop.signal,
      });
      if (stop.signal.aborted) {
        // The file arrived as its chip went: the service forgets it too.
        bindings.deleteAttachment(conversation, info.id).catch(() => {});
        return;
      }
      if (generation !== this.generation) return;
      this.set((s) => ({ uploading: s.uploading.filter((u) => u.key !== key), attachments: [...s.attachments, info] }));
      bindings.estimateAttachment(conversation, info.id, this.state.model).then(
        (estimate) =>
          this.set((s) => ({ attachments: s.attachments.map((a) => (a.id === info.id ? { ...a, estimate } : a)) })),
        () => {},
      );
    } catch (failure) {
      if (stop.signal.aborted || generation !== this.generation) return;
      this.set((s) => ({
        uploading: s.uploading.filter((u) => u.key !== key),
        error: errorMessage(failure),
        retryable: false,
      }));
    } finally {
      clearTimeout(slow);
      this.uploadStops.delete(key);
    }
  }
}

const NO_ERROR = { error: "", retryable: false } as const;

// A send that failed because the service could not be reached, or failed on its own side, may
// succeed when tried again; a refusal (4xx) or a message of the shell's own would not.
function isConnectionOrServiceFailure(failure: unknown): boolean {
  if (failure === null || typeof failure !== "object") return false;
  const status = errorStatus(failure);
  return status === 0 || status >= 500;
}

// An answer about to stream, written by the conversation's model from now on.
function pendingAnswer(model: string): DisplayMessage {
  const answer: DisplayMessage = { role: "assistant", content: "", pending: true, createdAt: new Date().toISOString() };
  if (model) answer.model = model;
  return answer;
}
