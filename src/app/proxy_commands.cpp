/*
 * Connects the proxy choice and the credential questions to the HTTP client, and serves the page's
 * commands on both. The client's lookup goes through find_proxy, which reads the choice then in
 * force, so set_proxy needs no new registration. A challenge goes to ProxyQuestions, out to the
 * page as an event, and back through answer_proxy_auth or cancel_proxy_auth, which end in the same
 * answer call.
 */
#include "app/proxy_commands.h"

#include "app/hotkey.h"
#include "app/proxy_choice.h"
#include "common/proxy_address.h"
#include "platform/dispatch.h"
#include "platform/events.h"
#include "platform/system_proxy.h"

namespace velunor::app {

namespace {

// Gives `answer` an empty string for a direct connection, or the manual address; only the system
// mode uses the url. The choice is a copy, so the setting's lock is not held while `answer` runs.
void find_proxy(ProxySetting& setting, const std::string& url, platform::SystemProxyAnswer answer) {
    const ProxyChoice choice = setting.get();
    switch (choice.mode) {
        case ProxyMode::none:
            return answer(std::string());
        case ProxyMode::manual:
            return answer(choice.address);
        case ProxyMode::system:
            return platform::find_system_proxy(url, std::move(answer));
    }
}

Json question_json(const ProxyQuestions::Question& question) {
    return Json{{"question", question.id}, {"proxy", question.proxy}, {"refused", question.refused}};
}

}  // namespace

void apply_stored_proxy(AppContext& app) {
    auto settings = app.stores.open(kSettingsFile);
    // An unopened file and a missing key both read as the desktop's proxy.
    app.proxy.set(read_proxy_choice(settings ? settings->get("proxy") : std::nullopt));
    // Captures the setting by reference and not its present value, so later changes are seen; app
    // must outlive the client's use of this callback.
    app.api.set_proxy_lookup([&setting = app.proxy](const std::string& url, platform::SystemProxyAnswer answer) {
        find_proxy(setting, url, std::move(answer));
    });
    // A keyring that cannot be read now only means the proxy asks again.
    if (auto stored = app.proxy_passwords.read_all()) app.proxy_questions.remember(std::move(*stored));
    ProxyQuestions& questions = app.proxy_questions;
    app.api.set_proxy_auth({
        .known = [&questions](const std::string& proxy) { return questions.known(proxy); },
        .challenged =
            [&questions](auto challenge, auto answer) {
                questions.challenged(challenge.proxy, std::move(challenge.tried), challenge.requester,
                                     std::move(answer));
            },
        .accepted = [&questions](const std::string& proxy,
                                 const ProxyCredentials& credentials) { questions.accepted(proxy, credentials); },
    });
}

// The callbacks hold a reference to the unique_ptr, not to the AppContext, so they can be made
// while the pointer is still empty. The pointer object itself must stay in place as long as they
// can run.
ProxyQuestions::Effects proxy_question_effects(const std::unique_ptr<AppContext>& app) {
    return {
        .ask =
            [&app](const ProxyQuestions::Question& question) {
                platform::dispatch([&app, question] {
                    app->desktop.emit(question.window, platform::events::kProxyAuth, question_json(question));
                });
            },
        .keep =
            [&app](const std::string& proxy, const ProxyCredentials& credentials) {
                // Proxy and credentials are captured by copy because the write runs later on the
                // worker, when the references passed in may be gone.
                app->session_saves.post([&app, proxy, credentials] { app->proxy_passwords.write(proxy, credentials); });
            },
    };
}

void decode(Arguments& a, SetProxyArgs& p) { a.required("mode", p.mode).optional("address", p.address); }
void decode(Arguments& a, ProxyAnswerArgs& p) {
    a.required("question", p.question).required("username", p.username).required("password", p.password);
}
void decode(Arguments& a, ProxyCancelArgs& p) { a.required("question", p.question); }

void get_proxy(AppContext& app, NoArgs, ReplyPtr reply) {
    const ProxyChoice choice = app.proxy.get();
    nlohmann::json shown = to_json(choice);
    // to_json writes an address for the manual mode only; this gives the page the field in the
    // other modes too.
    if (!shown.contains("address")) shown["address"] = "";
    find_proxy(app.proxy, app.api.base(), [reply, shown](std::expected<std::string, std::string> proxy) mutable {
        shown["via"] = !proxy ? nlohmann::json(nullptr) : proxy->empty() ? nlohmann::json("") : nlohmann::json(proxy_host_port(*proxy));
        reply->resolve(shown);
    });
}

void set_proxy(AppContext& app, SetProxyArgs args, ReplyPtr reply) {
    // Starts in the system mode, so "system" needs no branch of its own, and the last test refuses
    // unknown modes.
    ProxyChoice choice;
    if (args.mode == "none") {
        choice.mode = ProxyMode::none;
    } else if (args.mode == "manual") {
        auto address = check_proxy_address(args.address.value_or(""));
        if (!address) return reply->reject_message("Endereço de proxy inválido: " + address.error());
        choice = {ProxyMode::manual, std::move(*address)};
    } else if (args.mode != "system") {
        return reply->reject_message("modo de proxy desconhecido: " + args.mode);
    }
    // In force for this run even when the file cannot be written.
    app.proxy.set(choice);
    if (auto settings = app.stores.open(kSettingsFile)) {
        // Only the manual mode stores an address, so switching to another mode drops the one saved
        // before.
        settings->set("proxy", to_json(choice));
        settings->save();
    }
    reply->resolve(nullptr);
}

void proxy_auth_question(AppContext& app, const Caller& caller, NoArgs, ReplyPtr reply) {
    const auto question = app.proxy_questions.asked_in(caller.window);
    reply->resolve(question ? question_json(*question) : Json(nullptr));
}

void answer_proxy_auth(AppContext& app, const Caller& caller, ProxyAnswerArgs args, ReplyPtr reply) {
    ProxyCredentials credentials{std::move(args.username), SecretText(std::move(args.password))};
    const auto id = static_cast<std::uint64_t>(args.question);
    reply->resolve(app.proxy_questions.answer(id, caller.window, std::move(credentials)));
}

void cancel_proxy_auth(AppContext& app, const Caller& caller, ProxyCancelArgs args, ReplyPtr reply) {
    const auto id = static_cast<std::uint64_t>(args.question);
    // An empty optional in place of credentials marks the question as cancelled.
    reply->resolve(app.proxy_questions.answer(id, caller.window, std::nullopt));
}

}  // namespace velunor::app
