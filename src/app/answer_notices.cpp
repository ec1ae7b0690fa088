/*
 * Tells the user that an answer has ended while its window was not active, and opens the
 * conversation when asked to. answer_ended() checks the setting and the window, fetches the
 * conversation for its title, then sends the notice. The setting lives in the settings store,
 * where the two command handlers read and write it.
 */
#include "app/answer_notices.h"

#include "app/actions.h"
#include "app/app_context.h"
#include "app/hotkey.h"
#include "app/window_table.h"
#include "platform/dispatch.h"
#include "platform/events.h"
#include "service/service_request.h"

namespace velunor::app {

namespace {

// The conversation list's name for a conversation without a title.
constexpr const char* kUntitled = "Sem título";

// The record comes from a service reply, so its shape is checked step by step; a missing,
// non-string or empty title gives the fallback name.
std::string shown_title(const std::optional<Json>& record) {
    if (!record || !record->is_object()) return kUntitled;
    auto title = record->find("title");
    if (title == record->end() || !title->is_string() || title->get<std::string>().empty()) return kUntitled;
    return title->get<std::string>();
}

}  // namespace

// Notices are on by default: an unopened store, a missing key or a value that is not a boolean all
// count as on, and only a stored false turns them off.
bool answer_notices_on(platform::StoreRegistry& stores) {
    auto settings = stores.open(kSettingsFile);
    if (!settings) return true;
    auto value = settings->get(kAnswerNoticesKey);
    return !(value && value->is_boolean() && !value->get<bool>());
}

platform::Notice answer_notice(std::int64_t conversation, const std::optional<Json>& record, bool failed) {
    // The id depends on the conversation alone, so conversation 42 gets "answer-42" for success
    // and failure alike.
    return {.id = "answer-" + std::to_string(conversation),
            .title = failed ? "A resposta falhou" : "Resposta pronta",
            .body = shown_title(record),
            .conversation = conversation};
}

void answer_ended(AppContext& app, std::string window, std::int64_t conversation, bool failed) {
    platform::dispatch([&app, window = std::move(window), conversation, failed] {
        // When the window's state is unknown, it counts as inactive and the notice goes out.
        if (!answer_notices_on(app.stores) || app.desktop.is_active(window).value_or(false)) return;
        service::service_request(
            app.api, "GET", "/app/conversations/" + std::to_string(conversation), std::nullopt,
            [&app, conversation, failed](service::Result result) {
                std::optional<Json> record;
                // A failed request leaves the record empty, so the notice is still sent, with the
                // fallback title.
                if (result) record = std::move(*result);
                platform::dispatch([&app, notice = answer_notice(conversation, record, failed)] {
                    app.desktop.send_notice(notice);
                });
            },
            window);
    });
}

void open_noticed_conversation(platform::Desktop& desktop, std::int64_t conversation) {
    // Ids of zero or below are ignored before any window is raised.
    if (conversation <= 0) return;
    perform(desktop, Action::show_main_window);
    desktop.emit(std::string(kMainWindow), platform::events::kOpenConversation, Json{{"id", conversation}});
}

void decode(Arguments& a, AnswerNoticesArgs& p) { a.required("enabled", p.enabled); }

void get_answer_notices(AppContext& app, NoArgs, ReplyPtr reply) { reply->resolve(answer_notices_on(app.stores)); }

void set_answer_notices(AppContext& app, AnswerNoticesArgs args, ReplyPtr reply) {
    auto settings = app.stores.open(kSettingsFile);
    if (!settings) return reply->reject_message("Não consegui salvar a configuração.");
    settings->set(kAnswerNoticesKey, args.enabled);
    // Success is reported only once the change has been saved.
    if (!settings->save()) return reply->reject_message("Não consegui salvar a configuração.");
    reply->resolve(nullptr);
}

}  // namespace velunor::app
