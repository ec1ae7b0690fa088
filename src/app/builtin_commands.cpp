/*
 * Carries out the page's requests for events, links, the clipboard and its own window by handing
 * them to the desktop. The command table runs these handlers synchronously, since the desktop
 * belongs to the main loop. Arguments are decoded before a body starts, so handlers check only
 * what types cannot express. Window operations take their target from the caller, never from an
 * argument.
 */
#include "app/builtin_commands.h"

#include <cmath>

#include "platform/external_link.h"

namespace velunor::app {

void decode(Arguments& a, EmitArgs& p) { a.required("event", p.event).optional("payload", p.payload); }
void decode(Arguments& a, EmitToArgs& p) {
    a.required("target", p.target).required("event", p.event).optional("payload", p.payload);
}
void decode(Arguments& a, SizeArgs& p) { a.required("width", p.width).required("height", p.height); }
// A null "with" counts as absent, so only a real value reaches the refusal in open_url.
void decode(Arguments& a, OpenUrlArgs& p) { a.required("url", p.url).optional("with", p.with); }
void decode(Arguments& a, WriteTextArgs& p) { a.required("text", p.text).optional("label", p.label); }

void emit_event(AppContext& app, EmitArgs args, ReplyPtr reply) {
    // No target is named here, unlike in emit_event_to; a missing or null payload goes out as JSON
    // null.
    app.desktop.emit(std::nullopt, args.event, args.payload.value_or(nullptr));
    reply->resolve(nullptr);
}

void emit_event_to(AppContext& app, EmitToArgs args, ReplyPtr reply) {
    app.desktop.emit(args.target, args.event, args.payload.value_or(nullptr));
    reply->resolve(nullptr);
}

void open_url(AppContext& app, OpenUrlArgs args, ReplyPtr reply) {
    // Naming the program to open a link with would let a page start any program.
    if (args.with) return reply->reject_message("abrir com outro programa não é permitido");
    if (!platform::is_external_link(args.url)) return reply->reject_message("URL fora do escopo permitido: " + args.url);
    app.desktop.open_url(args.url);
    reply->resolve(nullptr);
}

void write_clipboard_text(AppContext& app, WriteTextArgs args, ReplyPtr reply) {
    app.desktop.write_clipboard(args.text);
    reply->resolve(nullptr);
}

void set_window_size(AppContext& app, const Caller& caller, SizeArgs args, ReplyPtr reply) {
    // The finite check and upper bound keep the rounded value within int: 640.5 becomes 641, while
    // 1e6 and NaN are refused.
    const auto usable = [](double v) { return std::isfinite(v) && v > 0 && v < 1e6; };
    if (!usable(args.width) || !usable(args.height)) {
        return reply->reject_message("plugin:window|set_size: tamanho inválido");
    }
    app.desktop.set_size(caller.window, static_cast<int>(std::lround(args.width)),
                         static_cast<int>(std::lround(args.height)));
    reply->resolve(nullptr);
}

void show_window(AppContext& app, const Caller& caller, NoArgs, ReplyPtr reply) {
    app.desktop.show(caller.window);
    reply->resolve(nullptr);
}

void hide_window(AppContext& app, const Caller& caller, NoArgs, ReplyPtr reply) {
    app.desktop.hide(caller.window);
    reply->resolve(nullptr);
}

void focus_window(AppContext& app, const Caller& caller, NoArgs, ReplyPtr reply) {
    app.desktop.focus(caller.window);
    reply->resolve(nullptr);
}

}  // namespace velunor::app
