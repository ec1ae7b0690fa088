// Generated at build time from the shell's command table (src/app/command_table.cpp) and its
// event names (src/platform/events.h).
// Do not edit: the build rewrites it.
export const SHELL_COMMANDS: readonly string[] = [
  "api_delete",
  "api_get",
  "api_patch",
  "api_post",
  "api_put",
  "chat_stream",
  "export_conversation",
  "get_answer_notices",
  "get_drafts",
  "get_hotkey",
  "get_proxy",
  "hide_quickask",
  "hotkey_status",
  "login",
  "logout",
  "plugin:autostart|disable",
  "plugin:autostart|enable",
  "plugin:autostart|is_enabled",
  "plugin:clipboard-manager|write_text",
  "plugin:event|emit",
  "plugin:event|emit_to",
  "plugin:opener|open_url",
  "plugin:window|hide",
  "plugin:window|set_focus",
  "plugin:window|set_size",
  "plugin:window|show",
  "print_conversation",
  "session_status",
  "set_answer_notices",
  "set_base",
  "set_draft",
  "set_hotkey",
  "set_proxy",
  "show_main_window",
  "stop_transfer",
  "upload_attachment",
];

// The events that cross the bridge (src/platform/events.h).
export const SHELL_EVENTS = {
  quickAskFocus: "quickask:focus",
  windowFocus: "velunor://focus",
  dragDrop: "velunor://drag-drop",
  openConversation: "open-conversation",
} as const;
