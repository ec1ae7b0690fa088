import { streamChat, type StreamEnd } from "../../bindings";

/** One message to send and where its answer goes. */
interface Send {
  content: string;
  attachmentIds: number[] | null;
  consent: boolean;
  onToken: (text: string) => void;
  onReasoning?: (text: string) => void;
  /** The conversation exists (made for this send or before it); the stream starts right after. */
  onReady?: (id: number) => void;
  /** Aborting it stops the answer where it is (before the stream starts: nothing is sent). */
  signal?: AbortSignal;
}

/**
 * The conversation that sends (and uploads) write to, created on the service when first needed.
 * `create` runs once at a time: a send and an upload that both find no conversation share one
 * creation, so a message and its file land together, and everything after goes to the id it
 * gave. A failed creation is tried again by the next one that needs it. One target per
 * conversation shown: switching to another conversation means another target, so work still
 * running for the old one never lands in the new.
 */
export class ConversationTarget {
  private creating: Promise<number> | null = null;

  constructor(
    private id: number | null,
    private readonly create: () => Promise<number>,
    private readonly onCreated: (id: number) => void = () => {},
  ) {}

  /** The conversation's id; null while it exists only here. */
  get current(): number | null {
    return this.id;
  }

  ensure(): Promise<number> {
    if (this.id !== null) return Promise.resolve(this.id);
    this.creating ??= this.create().then(
      (id) => {
        this.id = id;
        this.creating = null;
        this.onCreated(id);
        return id;
      },
      (failure: unknown) => {
        this.creating = null;
        throw failure;
      },
    );
    return this.creating;
  }

  /** Creates the conversation when it has none yet, then streams the message into it; settles
   *  when the answer has ended (saying whether it finished or was stopped), or with the first
   *  failure. */
  async send(send: Send): Promise<StreamEnd> {
    const id = await this.ensure();
    send.onReady?.(id);
    return streamChat(id, send.content, send.attachmentIds, send.consent, send.onToken, send.onReasoning, send.signal);
  }
}
