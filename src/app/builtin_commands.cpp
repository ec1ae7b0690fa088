#include "app/builtin_commands.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace velunor::app {

void decode(Arguments& a, EmitArgs& p) { a.required("event", p.event).optional("payload", p.payload); }
void decode(Arguments& a, EmitToArgs& p) {
    a.required("target", p.target).required("event", p.event).optional("payload", p.payload);
}
void decode(Arguments& a, SizeArgs& p) { a.required("width", p.width).required("height", p.height); }
void decode(Arguments& a, OpenUrlArgs& p) { a.required("url", p.url).optional("with", p.with); }
void decode(Arguments& a, WriteTextArgs& p) { a.required("text", p.text).optional("label", p.label); }

bool is_shell_event(std::string_view name) {
    return name.starts_with("velunor://") || name == "quickask:focus";
}

namespace {

// A page that could send the shell's own events could fake a drop with any path, or a focus
// change, in another window.
bool refused_as_shell_event(std::string_view name, const ReplyPtr& reply) {
    if (!is_shell_event(name)) return false;
    reply->reject_message("evento reservado ao programa: " + std::string(name));
    return true;
}

}  // namespace

void emit_event(AppContext& app, EmitArgs args, ReplyPtr reply) {
    if (refused_as_shell_event(args.event, reply)) return;
    app.desktop.emit(std::nullopt, args.event, args.payload.value_or(nullptr));
    reply->resolve(nullptr);
}

void emit_event_to(AppContext& app, EmitToArgs args, ReplyPtr reply) {
    if (refused_as_shell_event(args.event, reply)) return;
    app.desktop.emit(args.target, args.event, args.payload.value_or(nullptr));
    reply->resolve(nullptr);
}

bool url_in_scope(std::string_view url) {
    // A control character could smuggle another address or argument to the opening program.
    const bool control = std::any_of(url.begin(), url.end(), [](char c) {
        return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
    });
    if (control) return false;
    std::string lower(url.substr(0, std::min<std::size_t>(url.size(), 8)));
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    return lower.starts_with("mailto:") || lower.starts_with("tel:") ||
           lower.starts_with("http://") || lower.starts_with("https://");
}

void open_url(AppContext& app, OpenUrlArgs args, ReplyPtr reply) {
    // Naming the program to open a link with would let a page start any program.
    if (args.with) return reply->reject_message("abrir com outro programa não é permitido");
    if (!url_in_scope(args.url)) return reply->reject_message("URL fora do escopo permitido: " + args.url);
    app.desktop.open_url(args.url);
    reply->resolve(nullptr);
}

void write_clipboard_text(AppContext& app, WriteTextArgs args, ReplyPtr reply) {
    app.desktop.write_clipboard(args.text);
    reply->resolve(nullptr);
}

void dispatch_window_command(AppContext& app, const platform::Invocation& invocation) {
    const std::string& window = invocation.window;
    const std::string_view name = invocation.command;
    if (name == "plugin:window|set_size") {
        Arguments arguments(name, invocation);
        SizeArgs size;
        decode(arguments, size);
        if (!arguments.failed() && (!(size.width > 0) || !(size.height > 0) ||
                                    !std::isfinite(size.width) || !std::isfinite(size.height))) {
            return invocation.reply->reject_message("plugin:window|set_size: tamanho inválido");
        }
        if (arguments.failed()) return invocation.reply->reject_message(*arguments.error());
        app.desktop.set_size(window, static_cast<int>(std::lround(size.width)),
                             static_cast<int>(std::lround(size.height)));
    } else if (name == "plugin:window|show") {
        app.desktop.show(window);
    } else if (name == "plugin:window|hide") {
        app.desktop.hide(window);
    } else if (name == "plugin:window|set_focus") {
        app.desktop.focus(window);
    }
    invocation.reply->resolve(nullptr);
}

}  // namespace velunor::app
