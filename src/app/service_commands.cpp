#include "app/service_commands.h"

#include <chrono>
#include <string>
#include <vector>

#include "app/answer_notices.h"

#include "service/auth.h"
#include "service/chat_stream.h"
#include "service/service_error.h"
#include "service/service_request.h"
#include "service/session.h"
#include "service/upload.h"

namespace velunor::app {

void decode(Arguments& a, SetBaseArgs& p) { a.required("base", p.base); }
void decode(Arguments& a, LoginArgs& p) { a.required("email", p.email).required("password", p.password); }
void decode(Arguments& a, PathArgs& p) { a.required("path", p.path); }
void decode(Arguments& a, PathBodyArgs& p) { a.required("path", p.path).optional("body", p.body); }
void decode(Arguments& a, UploadArgs& p) {
    a.required("conversationId", p.conversation_id).required("path", p.path).optional("onProgress", p.on_progress);
}
void decode(Arguments& a, ChatStreamArgs& p) {
    a.required("conversationId", p.request.conversation_id)
        .required("content", p.request.content)
        .optional("attachmentIds", p.request.attachment_ids)
        .optional("consentAutoRoute", p.request.consent_auto_route)
        .required("onEvent", p.on_event);
}
void decode(Arguments& a, StopArgs& p) { a.required("channel", p.channel); }

namespace {

// A service command's outcome, handed to the page: the JSON value, or the ServiceError object.
service::Done answer(ReplyPtr reply) {
    return [reply = std::move(reply)](service::Result result) {
        if (result) {
            reply->resolve(*result);
        } else {
            reply->reject_text(service::to_json_text(result.error()));
        }
    };
}

// Saves on the serial worker, so that overlapping saves reach the file and the keyring in
// the order they were asked for.
service::SaveSession saver(AppContext& app) {
    return [&app](std::function<void()> then) {
        app.session_saves.post([&app, then = std::move(then)] {
            service::save_session(app.api, app.session_storage());
            then();
        });
    };
}

// The call's stop switch stays reachable until its answer is given.
service::Done until_answered(AppContext& app, const Caller& caller, std::uint64_t channel,
                             const net::StopSwitch* stop, service::Done done) {
    return [&app, window = caller.window, channel, stop, done = std::move(done)](service::Result result) {
        app.stops.close(window, channel, stop);
        done(std::move(result));
    };
}

void request(AppContext& app, const Caller& caller, std::string_view method, ServicePath path,
             std::optional<Json> body, ReplyPtr reply) {
    service::service_request(app.api, method, path.value, std::move(body), answer(std::move(reply)), caller.window);
}

}  // namespace

namespace {

// The main page's first requests: the user's record (its first screen waits on it) and the
// home's data. Should the page come to ask for other paths, these go unused and expire.
const std::vector<std::string> kFirstRequests = {"/auth/me", "/me/policy", "/me/usage/summary?days=30"};
// The page asks within a second or two of the shell's setup; an answer older than this is
// stale for a page that asks later (one reloaded after its web process ended, say).
constexpr auto kKeepEarlyAnswers = std::chrono::seconds(10);

}  // namespace

void ask_first_requests(AppContext& app) {
    if (!app.api.cookie()) return;
    app.early->start(
        kFirstRequests,
        [&app](const std::string& path, service::Done done) {
            // Asked for the main page: a proxy's question about it shows there.
            service::service_request(app.api, "GET", path, std::nullopt, std::move(done), "main");
        },
        kKeepEarlyAnswers);
}

void session_status(AppContext& app, NoArgs, ReplyPtr reply) {
    reply->resolve(Json{{"base", app.api.base()}, {"has_session", app.api.cookie().has_value()}});
}

void set_base(AppContext& app, SetBaseArgs args, ReplyPtr reply) {
    app.early->forget();
    app.api.set_base(service::normalize_base(args.base));
    saver(app)([reply = std::move(reply)] { reply->resolve(nullptr); });
}

void login(AppContext& app, const Caller& caller, LoginArgs args, ReplyPtr reply) {
    app.early->forget();
    service::login(app.api, saver(app), std::move(args.email), std::move(args.password), answer(std::move(reply)),
                   caller.window);
}

void logout(AppContext& app, const Caller& caller, NoArgs, ReplyPtr reply) {
    app.early->forget();
    service::logout(app.api, saver(app), answer(std::move(reply)), caller.window);
}

void api_get(AppContext& app, const Caller& caller, PathArgs args, ReplyPtr reply) {
    service::Done done = answer(std::move(reply));
    if (app.early->take(args.path.value, done)) return;
    service::service_request(app.api, "GET", args.path.value, std::nullopt, std::move(done), caller.window);
}
void api_post(AppContext& app, const Caller& caller, PathBodyArgs args, ReplyPtr reply) {
    request(app, caller, "POST", std::move(args.path), std::move(args.body), std::move(reply));
}
void api_put(AppContext& app, const Caller& caller, PathBodyArgs args, ReplyPtr reply) {
    request(app, caller, "PUT", std::move(args.path), std::move(args.body), std::move(reply));
}
void api_patch(AppContext& app, const Caller& caller, PathBodyArgs args, ReplyPtr reply) {
    request(app, caller, "PATCH", std::move(args.path), std::move(args.body), std::move(reply));
}
void api_delete(AppContext& app, const Caller& caller, PathArgs args, ReplyPtr reply) {
    request(app, caller, "DELETE", std::move(args.path), std::nullopt, std::move(reply));
}

void upload_attachment(AppContext& app, const Caller& caller, UploadArgs args, ReplyPtr reply) {
    if (!app.dropped.contains(args.path)) {
        return reply->reject_text(service::to_json_text(
            service::unreadable_file_error("só arquivos soltos na janela podem ser enviados")));
    }
    service::Done done = answer(std::move(reply));
    service::UploadWatch watch;
    if (args.on_progress) {
        std::shared_ptr<platform::Channel> channel = std::move(*args.on_progress);
        watch.stop = app.stops.open(caller.window, channel->id());
        done = until_answered(app, caller, channel->id(), watch.stop.get(), std::move(done));
        watch.progress = [channel](std::uint64_t sent, std::uint64_t total) {
            channel->send(Json{{"sent", sent}, {"total", total}});
        };
    }
    service::upload_attachment(app.api, app.workers, args.conversation_id, std::move(args.path),
                               std::move(done), std::move(watch), caller.window);
}

void chat_stream(AppContext& app, const Caller& caller, ChatStreamArgs args, ReplyPtr reply) {
    const std::uint64_t id = args.on_event->id();
    const std::int64_t conversation = args.request.conversation_id;
    auto stop = app.stops.open(caller.window, id);
    // The user may have turned away while the answer streamed: its end is noticed first.
    service::Done done = [&app, window = caller.window, conversation,
                          then = answer(std::move(reply))](service::Result result) {
        answer_ended(app, window, conversation, !result.has_value());
        then(std::move(result));
    };
    service::chat_stream(
        app.api, std::move(args.request),
        [channel = std::move(args.on_event)](const service::StreamEvent& event) {
            channel->send_text(service::to_json_text(event));
        },
        until_answered(app, caller, id, stop.get(), std::move(done)), stop, caller.window);
}

void stop_transfer(AppContext& app, const Caller& caller, StopArgs args, ReplyPtr reply) {
    auto stop = app.stops.find(caller.window, args.channel.id);
    if (!stop) return reply->resolve(false);
    stop->stop([reply = std::move(reply)](bool ended) { reply->resolve(ended); });
}

}  // namespace velunor::app
