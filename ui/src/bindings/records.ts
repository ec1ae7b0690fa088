// The service's records as the page reads them. Field names are the service's own; a record may
// carry more fields, which the page ignores. Conversation and attachment ids are the service's
// 64-bit integers; the page only compares them and puts them into paths and commands.

/** The rejection of every failing service command. */
export interface ServiceError {
  status: number;
  message: string;
  detail?: unknown;
}

/** One message on the chat channel. */
export interface StreamEvent {
  type: "token" | "reasoning" | (string & {});
  text: string;
}

/** Whether the program's global shortcut is in force, and the command a person can bind to a key in the
 *  desktop's own keyboard settings instead. */
export interface HotkeyStatus {
  /** "pending" while the desktop is still asking the user (its portal may show a dialog). */
  state: "active" | "pending" | "unavailable";
  /** The command line that toggles the quick-ask window, e.g. "velunor-desktop --quick-ask". */
  command: string;
}

/** Which proxy the service's requests go through. */
export interface ProxyChoice {
  /** "system": the desktop's proxy for each address; "none": direct; "manual": `address`. */
  mode: "system" | "none" | "manual";
  /** The manual proxy, such as "http://proxy.empresa:3128"; "" unless manual. */
  address: string;
}

/** A proxy's question for a user name and password, asked in this window. */
export interface ProxyQuestion {
  /** Names the question in its answer. */
  question: number;
  /** The proxy, as "host:port". */
  proxy: string;
  /** The proxy refused the user name and password it was sent. */
  refused: boolean;
}

/** The choice, and the proxy in force for the service's address: "host:port", "" for a direct
 *  connection, null when the desktop's proxy could not be found. */
export interface ProxyStatus extends ProxyChoice {
  via: string | null;
}

export interface SessionStatus {
  has_session: boolean;
  /** The service base URL in use, without trailing slashes. */
  base: string;
}

/** The signed-in user. */
export interface UserProfile {
  name?: string | null;
  email: string;
}

/** The sign-in answer, passed on unchanged: a verify-email notice or the signed-in user. */
export type LoginResult = UserProfile | { status: "verify_email"; [key: string]: unknown };

export interface ConversationSummary {
  id: number;
  title?: string | null;
  model: string;
  /** ISO 8601 date-time of the last activity. */
  updated_at: string;
}

export interface ConversationDetail {
  model: string;
  messages: ChatMessage[];
}

export interface ChatMessage {
  /** "user" for the user's messages; anything else is an answer. */
  role: string;
  content: string;
  reasoning?: string | null;
  attachments?: AttachmentInfo[];
  /** ISO 8601 date-time the message was stored, when the service says. */
  created_at?: string | null;
  /** The model that wrote an answer, when the service says. */
  model?: string | null;
}

export interface AttachmentInfo {
  id: number;
  file_name: string;
  size_bytes: number;
}

/** Cost range, in reais, of processing one attachment with a given model. */
export interface AttachmentEstimate {
  brl_low: number;
  brl_high: number;
}

/** The detail of a 409 from a chat send: the service offers to extract the files' content with
 *  another model first. */
export interface ConsentRequest {
  needs_consent: true;
  current_model: string;
  ocr_model: string;
  attachments: (AttachmentInfo & { estimate: AttachmentEstimate })[];
}

export interface PolicyStatus {
  month_spend_usd: number;
  /** Reais per dollar; null when unavailable. */
  usd_brl?: number | null;
  policy: ModelPolicy;
}

export interface ModelPolicy {
  enabled: boolean;
  mode: "off" | "allowlist" | "denylist";
  allowed_providers: string[];
  denied_providers: string[];
  allowed_models: string[];
  denied_models: string[];
  /** Monthly cap in US dollars; null means no cap. */
  monthly_spend_cap_usd: number | null;
}

export interface PolicyCatalog {
  providers: string[];
  models: { model: string; provider: string }[];
}

export interface UsageSummary {
  totals: { requests: number; tokens_in: number; tokens_out: number };
  by_model: { provider: string; model: string; requests: number }[];
}

export interface UsagePage {
  /** Number of events in the whole history. */
  total: number;
  items: UsageEntry[];
}

export interface UsageEntry {
  id: string | number;
  created_at: string;
  model: string;
  provider: string;
  tokens_in?: number | null;
  tokens_out?: number | null;
  latency_ms?: number | null;
  /** The provider's HTTP status; 400 and above is a failure. */
  upstream_status?: number | null;
  stream: boolean;
}

export interface ApiKeyInfo {
  id: string | number;
  label?: string | null;
  key_prefix: string;
  is_active: boolean;
  /** Weekly cap in US dollars; null means no cap. */
  weekly_spend_cap_usd?: number | null;
  week_spend_usd: number;
}

/** The answer of key creation: `key` is the whole new key, shown once. */
export interface CreatedKey {
  key: string;
}

/** The answer of conversation creation. */
export interface CreatedConversation {
  id: number;
}
