/*
 * Carries out what a page asks of the desktop: decode fills a command's argument struct, then the
 * handler checks it where needed, calls app.desktop or app.autostart and settles the reply. Each
 * path through a handler settles the reply exactly once, by a rejection followed by a return or by
 * the final resolve. Window commands take their target from Caller and not from the arguments, so
 * a page cannot name another window.
 */
#include "app/desktop_commands.h"

#include <cmath>

#include "platform/events.h"
#include "platform/external_link.h"

namespace velunor::app {

void decode(Arguments& a, EmitArgs& p) { a.required("event", p.event).optional("payload", p.payload); }
void decode(Arguments& a, EmitToArgs& p) {
    a.required("target", p.target).required("event", p.event).optional("payload", p.payload);
}
void decode(Arguments& a, SizeArgs& p) { a.required("width", p.width).required("height", p.height); }
void decode(Arguments& a, OpenUrlArgs& p) { a.required("url", p.url).optional("with", p.with); }
void decode(Arguments& a, WriteTextArgs& p) { a.required("text", p.text).optional("secret", p.secret); }

namespace {

// A page that could send the shell's own events could fake a drop with any path, or a focus
// change, in another window.
bool refused_as_shell_event(std::string_view name, const ReplyPtr& reply) {
    // False leaves the reply untouched for the caller to settle; true means it has been rejected
    // here, so the caller must return without using it again.
    if (!platform::events::is_shell_event(name)) return false;
    reply->reject_message("evento reservado ao programa: " + std::string(name));
    return true;
}

}  // namespace

void emit_event(AppContext& app, EmitArgs args, ReplyPtr reply) {
    if (refused_as_shell_event(args.event, reply)) return;
    // No target is passed, where emit_event_to passes args.target. A call without a payload sends
    // JSON null.
    app.desktop.emit(std::nullopt, args.event, args.payload.value_or(nullptr));
    reply->resolve(nullptr);
}

void emit_event_to(AppContext& app, EmitToArgs args, ReplyPtr reply) {
    if (refused_as_shell_event(args.event, reply)) return;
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
    // An absent `secret` counts as false, so only an explicit true takes the secret route.
    if (args.secret.value_or(false)) {
        app.desktop.write_secret_to_clipboard(args.text);
    } else {
        app.desktop.write_clipboard(args.text);
    }
    reply->resolve(nullptr);
}

void set_window_size(AppContext& app, const Caller& caller, SizeArgs args, ReplyPtr reply) {
    // NaN fails v > 0, and the upper bound keeps the rounded value well within int for the casts
    // below: 1023.6 becomes 1024, while 1e6 itself is refused.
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
    app.desktop.focus(caller.window, {});
    reply->resolve(nullptr);
}

void autostart_is_enabled(AppContext& app, NoArgs, ReplyPtr reply) {
    auto enabled = app.autostart.is_enabled();
    // This tests whether the state could be read, not whether autostart is on: a readable "off"
    // passes and resolves with false.
    if (!enabled) return reply->reject_message(enabled.error());
    reply->resolve(*enabled);
}

void autostart_enable(AppContext& app, NoArgs, ReplyPtr reply) {
    // The call returns the failure's text, so a value here means it did not work and an empty
    // optional means success. autostart_disable follows the same rule.
    if (auto failure = app.autostart.enable()) return reply->reject_message(*failure);
    reply->resolve(nullptr);
}

void autostart_disable(AppContext& app, NoArgs, ReplyPtr reply) {
    if (auto failure = app.autostart.disable()) return reply->reject_message(*failure);
    reply->resolve(nullptr);
}

}  // namespace velunor::app
