// The desktop's commands (names beginning "plugin:"): events between pages, the calling
// window's own size and visibility, links for the default browser, the clipboard and start at
// login. Both windows may call each of them, as their rows in command_table.cpp say; a "plugin:"
// name without a row is refused as not granted.
#pragma once

#include <optional>
#include <string>

#include "app/command_binding.h"

namespace velunor::app {

struct EmitArgs { std::string event; std::optional<Json> payload; };
struct EmitToArgs { std::string target, event; std::optional<Json> payload; };
struct SizeArgs { double width = 0, height = 0; };
struct OpenUrlArgs { std::string url; std::optional<std::string> with; };
// A clipboard `label` argument is ignored: the clipboard holds the text alone. A `secret` (a new
// API key) is kept out of clipboard histories and does not stay long.
struct WriteTextArgs { std::string text; std::optional<bool> secret; };

void decode(Arguments& a, EmitArgs& p);
void decode(Arguments& a, EmitToArgs& p);
void decode(Arguments& a, SizeArgs& p);
void decode(Arguments& a, OpenUrlArgs& p);
void decode(Arguments& a, WriteTextArgs& p);

void emit_event(AppContext& app, EmitArgs args, ReplyPtr reply);
void emit_event_to(AppContext& app, EmitToArgs args, ReplyPtr reply);
void open_url(AppContext& app, OpenUrlArgs args, ReplyPtr reply);
void write_clipboard_text(AppContext& app, WriteTextArgs args, ReplyPtr reply);

void autostart_is_enabled(AppContext& app, NoArgs, ReplyPtr reply);
void autostart_enable(AppContext& app, NoArgs, ReplyPtr reply);
void autostart_disable(AppContext& app, NoArgs, ReplyPtr reply);

// Window commands act on the calling window only.
void set_window_size(AppContext& app, const Caller& caller, SizeArgs args, ReplyPtr reply);
void show_window(AppContext& app, const Caller& caller, NoArgs, ReplyPtr reply);
void hide_window(AppContext& app, const Caller& caller, NoArgs, ReplyPtr reply);
void focus_window(AppContext& app, const Caller& caller, NoArgs, ReplyPtr reply);

}  // namespace velunor::app
