// The names of the events that cross the bridge, for the shell here and, through the module the
// build generates beside the command names (ui/src/bindings/shellCommands.generated.ts), for the
// page.
#pragma once

#include <array>
#include <string_view>

namespace velunor::platform::events {

struct EventName {
    std::string_view key;   // the page's name for it (SHELL_EVENTS.<key>)
    std::string_view name;  // as it crosses the bridge
};

// Shell → every page, no payload: the quick-ask window has just been shown and focused.
inline constexpr std::string_view kQuickAskFocus = "quickask:focus";
// Shell → the page of the window whose focus changed: {focused: boolean}.
inline constexpr std::string_view kWindowFocus = "velunor://focus";
// Shell → the page of the window files are dragged over: {type, paths, position}.
inline constexpr std::string_view kDragDrop = "velunor://drag-drop";
// Page → the main page: {id}, a conversation the quick-ask window hands over.
inline constexpr std::string_view kOpenConversation = "open-conversation";
// Shell → the page of the window a proxy's question is asked in: {question, proxy, refused}.
inline constexpr std::string_view kProxyAuth = "velunor://proxy-auth";

inline constexpr std::array kAll = {
    EventName{"quickAskFocus", kQuickAskFocus},
    EventName{"windowFocus", kWindowFocus},
    EventName{"dragDrop", kDragDrop},
    EventName{"openConversation", kOpenConversation},
    EventName{"proxyAuth", kProxyAuth},
};

// The events the shell itself sends (every "velunor://" name and quick-ask's focus): pages may
// listen to them but never emit them.
constexpr bool is_shell_event(std::string_view name) {
    return name.starts_with("velunor://") || name == kQuickAskFocus;
}

}  // namespace velunor::platform::events
