import { createChannel, invoke } from "./bridge";
import type {
  ApiKeyInfo,
  AttachmentEstimate,
  AttachmentInfo,
  ConversationDetail,
  ConversationSummary,
  CreatedConversation,
  CreatedKey,
  HotkeyStatus,
  ProxyChoice,
  ProxyQuestion,
  ProxyStatus,
  LoginResult,
  ModelPolicy,
  PolicyCatalog,
  PolicyStatus,
  SessionStatus,
  UsagePage,
  UsageSummary,
  UserProfile,
} from "./records";
import { stopOnAbort } from "./transfer";

/** What the page may follow and do while a file uploads. */
export interface UploadWatch {
  /** Bytes of the upload handed to the network so far, and its whole size: at once, then at most
   *  about ten times a second, and always when all of it has gone. */
  onProgress?: (sent: number, total: number) => void;
  /** Aborting it ends the upload (the service keeps no attachment); the call then rejects. */
  signal?: AbortSignal;
}

function uploadAttachment(conversationId: number, path: string, watch?: UploadWatch): Promise<AttachmentInfo> {
  if (!watch) return invoke<AttachmentInfo>("upload_attachment", { conversationId, path });
  const onProgress = createChannel<{ sent: number; total: number }>((p) => watch.onProgress?.(p.sent, p.total));
  const stopped = stopOnAbort(watch.signal, onProgress);
  return invoke<AttachmentInfo>("upload_attachment", { conversationId, path, onProgress }).finally(stopped);
}

/** The shell's own text for an answer that is not what the service promised. */
export const INVALID_ANSWER = "Resposta inválida da API";

const get = <T>(path: string) => invoke<T>("api_get", { path });

// Lists that the service wraps in an object: a missing list is a failed call, not an empty one,
// so a malformed answer never reaches a view as `undefined`.
async function unwrapList<T>(answer: Promise<unknown>, key: string): Promise<T[]> {
  const value = await answer;
  const list = value !== null && typeof value === "object" ? (value as Record<string, unknown>)[key] : undefined;
  if (!Array.isArray(list)) throw INVALID_ANSWER;
  return list as T[];
}

/**
 * Every road from the page to the service and the shell's windows. Each entry invokes one command
 * and hands back its pending result unchanged (a rejection arrives as it came); `models` and
 * `conversations` take the list out of the answer. Path parameters go in as they are; only the
 * model of the estimate query is percent-encoded.
 */
export const bindings = {
  sessionStatus: () => invoke<SessionStatus>("session_status"),
  setBase: (base: string) => invoke<null>("set_base", { base }),
  login: (email: string, password: string) => invoke<LoginResult>("login", { email, password }),
  logout: () => invoke<null>("logout"),
  me: () => get<UserProfile>("/auth/me"),
  /** Model ids offered by the service, in the service's order. */
  models: async () =>
    (await unwrapList<{ id: string }>(get("/v1/models"), "data")).map((m) => m.id),
  myPolicy: () => get<PolicyStatus>("/me/policy"),
  myPolicyCatalog: () => get<PolicyCatalog>("/me/policy/catalog"),
  setMyPolicy: (policy: ModelPolicy) => invoke<unknown>("api_put", { path: "/me/policy", body: policy }),
  usageSummary: (days = 30) => get<UsageSummary>(`/me/usage/summary?days=${days}`),
  usage: (limit = 50, offset = 0) => get<UsagePage>(`/me/usage?limit=${limit}&offset=${offset}`),
  listKeys: () => get<ApiKeyInfo[]>("/me/api_keys"),
  createKey: (label: string | null) =>
    invoke<CreatedKey>("api_post", { path: "/me/api_keys", body: { label } }),
  // The revoke request carries no body at all, not even null.
  revokeKey: (id: ApiKeyInfo["id"]) => invoke<unknown>("api_post", { path: `/me/api_keys/${id}/revoke` }),
  /** A null cap removes the key's cap. */
  setKeyWeeklyCap: (id: ApiKeyInfo["id"], cap: number | null) =>
    invoke<unknown>("api_patch", { path: `/me/api_keys/${id}`, body: { weekly_spend_cap_usd: cap } }),
  conversations: () => unwrapList<ConversationSummary>(get("/app/conversations"), "items"),
  conversation: (id: number) => get<ConversationDetail>(`/app/conversations/${id}`),
  createConversation: (model: string) =>
    invoke<CreatedConversation>("api_post", { path: "/app/conversations", body: { model, title: null } }),
  deleteConversation: (id: number) => invoke<unknown>("api_delete", { path: `/app/conversations/${id}` }),
  uploadAttachment,
  estimateAttachment: (conversationId: number, attachmentId: number, model: string) =>
    get<AttachmentEstimate>(
      `/app/conversations/${conversationId}/attachments/${attachmentId}/estimate?model=${encodeURIComponent(model)}`,
    ),
  deleteAttachment: (conversationId: number, attachmentId: number) =>
    invoke<unknown>("api_delete", { path: `/app/conversations/${conversationId}/attachments/${attachmentId}` }),
  showMain: () => invoke<null>("show_main_window"),
  hideQuickAsk: () => invoke<null>("hide_quickask"),
  /** The stored global shortcut text. */
  getHotkey: () => invoke<string>("get_hotkey"),
  /** Rejects with the shell's message (a plain text) when the shortcut is invalid or taken. */
  setHotkey: (hotkey: string) => invoke<null>("set_hotkey", { hotkey }),
  /** Whether a global shortcut is in force at all; never rejects on its own. */
  hotkeyStatus: () => invoke<HotkeyStatus>("hotkey_status"),
  /** The proxy choice and the proxy in force for the service's address. */
  getProxy: () => invoke<ProxyStatus>("get_proxy"),
  /** Rejects with "Endereço de proxy inválido: …" for a malformed manual address; nothing is saved then. */
  setProxy: (choice: ProxyChoice) => invoke<null>("set_proxy", { mode: choice.mode, address: choice.address }),
  /** The proxy's question out in this window, if any (asked before the page listened). */
  proxyQuestion: () => invoke<ProxyQuestion | null>("proxy_auth_question"),
  /** "Entrar": the requests waiting on the question go again with these. False when the
   *  question is no longer out. */
  answerProxyQuestion: (question: number, username: string, password: string) =>
    invoke<boolean>("answer_proxy_auth", { question, username, password }),
  /** "Cancelar": the requests waiting on the question end with the proxy's refusal. */
  cancelProxyQuestion: (question: number) => invoke<boolean>("cancel_proxy_auth", { question }),
  /** Whether an answer that ends out of the user's sight is announced by a desktop notification. */
  getAnswerNotices: () => invoke<boolean>("get_answer_notices"),
  setAnswerNotices: (enabled: boolean) => invoke<null>("set_answer_notices", { enabled }),
  /** The account's unsent message texts by conversation ("new" for the new conversation). */
  getDrafts: (account: string) => invoke<Record<string, string>>("get_drafts", { account }),
  /** Keeps one draft on this computer; an empty text removes it. */
  setDraft: (account: string, conversation: string, text: string) =>
    invoke<null>("set_draft", { account, conversation, text }),
  /** Asks the user where to save `text` (proposing "<title>.md") and writes it there. Resolves with
   *  the path written, or null when the user cancelled; rejects with "Não consegui salvar o
   *  arquivo: …". Main window only. */
  exportConversation: (title: string, text: string) => invoke<string | null>("export_conversation", { title, text }),
  /** The desktop's print dialog for the main window's page as its print style lays it out, printing
   *  to a file proposing "<title>.pdf"; resolves once the dialog was cancelled or printing has
   *  ended. Main window only. */
  printConversation: (title: string) => invoke<null>("print_conversation", { title }),
};

