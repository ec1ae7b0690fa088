#include "app/conversation_export.h"

#include "app/app_context.h"
#include "platform/local_file.h"

namespace velunor::app {

namespace {

// The conversation list's name for a conversation without a title.
constexpr const char* kUntitled = "Sem título";
// The longest file name the usual Linux file systems take.
constexpr std::size_t kMaxFileNameBytes = 255;

bool is_control(unsigned char c) { return c < 0x20 || c == 0x7f; }

// Cuts `text` to at most `bytes` bytes without splitting a UTF-8 sequence.
void cut_to(std::string& text, std::size_t bytes) {
    if (text.size() <= bytes) return;
    std::size_t end = bytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    text.resize(end);
}

void trim_spaces(std::string& text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos) return text.clear();
    text = text.substr(first, text.find_last_not_of(' ') - first + 1);
}

}  // namespace

std::string file_name_for(const std::string& title, std::string_view extension) {
    std::string name;
    for (char c : title) {
        if (c == '/' || c == '\0') continue;
        // A line break or tab in a title would still make a legal name, but one no file
        // manager shows as written.
        name += is_control(static_cast<unsigned char>(c)) ? ' ' : c;
    }
    trim_spaces(name);
    if (name.empty()) name = kUntitled;
    cut_to(name, kMaxFileNameBytes - extension.size());
    trim_spaces(name);
    return name.append(extension);
}

void decode(Arguments& a, ExportArgs& p) { a.required("title", p.title).required("text", p.text); }
void decode(Arguments& a, PrintArgs& p) { a.required("title", p.title); }

void export_conversation(AppContext& app, const Caller& caller, ExportArgs args, ReplyPtr reply) {
    app.desktop.choose_save_path(
        caller.window, file_name_for(args.title, ".md"),
        [&app, text = std::move(args.text), reply](std::optional<std::string> path) mutable {
            if (!path) return reply->resolve(nullptr);
            // A slow or remote folder must not hold the main loop.
            app.workers.post([path = std::move(*path), text = std::move(text), reply] {
                if (auto written = platform::write_user_file(path, text); !written) {
                    return reply->reject_message("Não consegui salvar o arquivo: " + written.error());
                }
                reply->resolve(path);
            });
        });
}

void print_conversation(AppContext& app, const Caller& caller, PrintArgs args, ReplyPtr reply) {
    app.desktop.print_page(caller.window, file_name_for(args.title, ".pdf"), [reply](std::optional<std::string> failure) {
        if (failure) return reply->reject_message("Não consegui imprimir a conversa: " + *failure);
        reply->resolve(nullptr);
    });
}

}  // namespace velunor::app
