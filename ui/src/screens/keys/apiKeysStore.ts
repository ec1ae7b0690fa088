import { bindings, copyText, errorMessage, type ApiKeyInfo, type CreatedKey } from "../../bindings";
import { Store } from "../../components/store";
import { parseAmount } from "../../format/money";

export const INVALID_CAP = "Teto inválido (use um número ≥ 0 ou deixe vazio).";
/** How long "Copiado!" stays on the copy button. */
export const COPIED_MS = 1500;

type KeyId = ApiKeyInfo["id"];

interface ApiKeysState {
  /** Null until the first listing arrives. */
  keys: ApiKeyInfo[] | null;
  /** The label field of a new key. */
  label: string;
  creating: boolean;
  /** The key just made, shown once in full until the user dismisses it. */
  created: CreatedKey | null;
  copied: boolean;
  error: string;
  /** The key whose weekly cap is being edited in its row, and the text typed there. */
  editing: KeyId | null;
  capText: string;
}

const INITIAL: ApiKeysState = {
  keys: null,
  label: "",
  creating: false,
  created: null,
  copied: false,
  error: "",
  editing: null,
  capText: "",
};

/** The personal API keys: list, create (the full key shown once), copy, revoke, weekly caps. */
export class ApiKeysStore extends Store<ApiKeysState> {
  // A second submit can come before the view shows the first one under way.
  private creatingNow = false;
  private copiedTimer: ReturnType<typeof setTimeout> | undefined;

  constructor() {
    super(INITIAL);
  }

  /** The view has gone: nothing is left to time. */
  dispose = () => clearTimeout(this.copiedTimer);

  list = async (): Promise<void> => {
    try {
      this.set({ keys: await bindings.listKeys() });
    } catch (failure) {
      this.set({ error: errorMessage(failure) });
    }
  };

  setLabel = (label: string) => this.set({ label });

  /** A new key with the trimmed label (none when blank); the list is fetched again after it. */
  create = async (): Promise<void> => {
    if (this.creatingNow) return;
    this.creatingNow = true;
    this.set({ error: "", creating: true });
    try {
      const created = await bindings.createKey(this.state.label.trim() || null);
      this.set({ created, copied: false, label: "" });
      await this.list();
    } catch (failure) {
      this.set({ error: errorMessage(failure) });
    } finally {
      this.creatingNow = false;
      this.set({ creating: false });
    }
  };

  dismissCreated = () => this.set({ created: null });

  /** The new key to the clipboard as a secret, or `selected`, the text of a selection reaching
   *  into it; "Copiado!" for a moment when it is there. Nothing while no new key is shown. */
  copy = async (selected?: string): Promise<void> => {
    const created = this.state.created;
    if (!created) return;
    try {
      await copyText(selected ?? created.key, { secret: true });
    } catch {
      return; // the button keeps reading "Copiar"
    }
    this.set({ copied: true });
    clearTimeout(this.copiedTimer);
    this.copiedTimer = setTimeout(() => this.set({ copied: false }), COPIED_MS);
  };

  revoke = async (id: KeyId): Promise<void> => {
    try {
      await bindings.revokeKey(id);
    } catch (failure) {
      this.set({ error: errorMessage(failure) });
      return;
    }
    await this.list();
  };

  startEditing = (key: ApiKeyInfo) =>
    this.set({ editing: key.id, capText: key.weekly_spend_cap_usd == null ? "" : String(key.weekly_spend_cap_usd) });

  stopEditing = () => this.set({ editing: null });

  setCapText = (capText: string) => this.set({ capText });

  /** Saves the edited key's weekly cap in dollars (none when blank). `capUnreadable`: the number
   *  field holds text it cannot read. A refusal keeps the editor open. */
  saveCap = async (capUnreadable = false): Promise<void> => {
    const id = this.state.editing;
    if (id === null) return;
    const cap = parseAmount(this.state.capText, capUnreadable);
    if (cap === undefined) {
      this.set({ error: INVALID_CAP });
      return;
    }
    try {
      await bindings.setKeyWeeklyCap(id, cap);
    } catch (failure) {
      this.set({ error: errorMessage(failure) });
      return;
    }
    this.set({ editing: null });
    await this.list();
  };
}
