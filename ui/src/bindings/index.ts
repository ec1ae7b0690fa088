// The page's only road to the shell and the service.
export { bindings } from "./api";
export { streamChat, type StreamEnd } from "./stream";
export { errorMessage, errorStatus, getConsentRequest, isVerifyEmail } from "./errors";
export {
  openUrl,
  copyText,
  isAutostartEnabled,
  enableAutostart,
  disableAutostart,
  setWindowSize,
} from "./shell";
export {
  onOpenConversation,
  openConversationInMain,
  onQuickAskFocus,
  onWindowFocus,
  onFileDrop,
  onProxyQuestion,
  type FileDrop,
} from "./events";
export { windowLabel, type Unlisten } from "./bridge";
export { LAST_MODEL_KEY, readLastModel, writeLastModel } from "./lastModel";
export { DEFAULT_BASE, WEBSITE_URL, APP_VERSION } from "./settings";
export type * from "./records";
