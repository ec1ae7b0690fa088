/*
 * Runs two HTTP servers on loopback and gives each path a fixed kind of answer, so a test picks a
 * behaviour by the URL it asks for. SetUp registers the routes, binds both ports, starts one
 * listening thread per server and returns once both run; TearDown stops the servers and then joins
 * the threads. Handlers run on pool threads, and those whose requests matter to a test pass them
 * to record, which appends to one list shared by both servers. seen copies matching entries out
 * under the same mutex. The list is not cleared between tests, so they compare counts or look at
 * the newest entry.
 */
#include "loopback_service.h"

#include <chrono>
#include <cstdlib>

namespace velunor::testing {

namespace {

// Set by SetUp and dereferenced by get without a check, so get may be called from inside tests but
// not from static initialisers, which run earlier.
LoopbackService* current = nullptr;

void reply(httplib::Response& response, int status, std::string body, const char* type = "application/json") {
    response.status = status;
    response.set_content(std::move(body), type);
}

// The chat answer of conversation `id`: five events, each split in two pieces on the wire,
// with a reasoning piece, a "[DONE]" line and a pause between events so that streams of
// several conversations interleave.
std::vector<std::string> chat_answer(long long id) {
    // The id is part of each piece, so a mix-up between streams shows: conversation 4 gets "r4",
    // then "c4-0" to "c4-3". The blank line after each event is what ends it in an event stream.
    std::vector<std::string> events;
    events.push_back("data: {\"choices\":[{\"delta\":{\"reasoning_content\":\"r" + std::to_string(id) + "\"}}]}\n\n");
    for (int i = 0; i < 4; ++i) {
        events.push_back("data: {\"choices\":[{\"delta\":{\"content\":\"c" + std::to_string(id) + "-" +
                         std::to_string(i) + "\"}}]}\n\n");
    }
    events.push_back("data: [DONE]\n\n");
    return events;
}

}  // namespace

// An absent header and an empty one both give an empty string; has tells them apart. Names match
// in any letter case, as httplib compares header keys that way.
std::string SeenRequest::get(const std::string& name) const {
    auto found = headers.find(name);
    return found == headers.end() ? std::string() : found->second;
}

LoopbackService& LoopbackService::get() { return *current; }

void LoopbackService::SetUp() {
    current = this;
    // Loopback requests must not wander to a proxy named in the environment.
    for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
        ::unsetenv(name);
    }
    // More threads than any test has requests in flight, idle kept-alive connections included.
    server_.new_task_queue = [] { return new httplib::ThreadPool(32); };
    other_.new_task_queue = [] { return new httplib::ThreadPool(4); };
    // Handlers are registered before either server listens, so the route tables no longer change
    // once requests arrive.
    routes();
    // The system picks a free port, and the call returns it or a negative number on failure.
    // Binding before the threads start means that base() and other_base() are valid, and no longer
    // change, by the time a test reads them.
    port_ = server_.bind_to_any_port("127.0.0.1");
    other_port_ = other_.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port_, 0);
    ASSERT_GT(other_port_, 0);
    // listen_after_bind blocks until stop is called, so each server needs a thread of its own.
    server_thread_ = std::thread([this] { server_.listen_after_bind(); });
    other_thread_ = std::thread([this] { other_.listen_after_bind(); });
    while (!server_.is_running() || !other_.is_running()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void LoopbackService::TearDown() {
    // Stopping comes first because it makes listen_after_bind return; a join before it would wait
    // forever.
    server_.stop();
    other_.stop();
    server_thread_.join();
    other_thread_.join();
}

// Returns copies, so a caller can keep reading them while handlers append to the list.
std::vector<SeenRequest> LoopbackService::seen(std::string_view path) const {
    std::lock_guard lock(mutex_);
    std::vector<SeenRequest> matching;
    for (const auto& request : seen_) {
        // The whole path must be equal: "/auth/login" does not find "/two-cookies/auth/login".
        if (request.path == path) matching.push_back(request);
    }
    return matching;
}

// Handlers of both servers call this from several threads at once, hence the lock. They call it
// before their answer is sent, so a client that has its answer will find its request in seen.
void LoopbackService::record(const httplib::Request& request) {
    std::lock_guard lock(mutex_);
    seen_.push_back(SeenRequest{request.method, request.path, request.body, request.headers});
}

// The handlers run long after this method has returned, so they capture by value or hold this; a
// reference to a local variable here would dangle.
void LoopbackService::routes() {
    // The error model: one path per kind of answer.
    server_.Get("/answer/no-content", [](const auto&, auto& response) { response.status = 204; });
    server_.Get("/answer/object", [](const auto&, auto& response) {
        reply(response, 200, R"({"b":1,"a":[true,null]})");
    });
    server_.Get("/answer/plain", [](const auto&, auto& response) { reply(response, 200, "olá", "text/plain"); });
    server_.Get("/answer/html-502", [](const auto&, auto& response) {
        reply(response, 502, "<html><body>Bad gateway</body></html>", "text/html");
    });
    server_.Get("/answer/consent-409", [](const auto&, auto& response) {
        reply(response, 409, R"({"detail":{"kind":"consent_required","attachments":[3]}})");
    });
    server_.Get("/answer/array-422", [](const auto&, auto& response) {
        reply(response, 422, R"({"detail":[{"loc":["body","x"],"msg":"obrigatório"}]})");
    });
    server_.Get("/answer/text-401", [](const auto&, auto& response) {
        reply(response, 401, R"({"detail":"Sessão expirada"})");
    });
    server_.Get("/answer/null-400", [](const auto&, auto& response) { reply(response, 400, R"({"detail":null})"); });
    server_.Get("/answer/array-500", [](const auto&, auto& response) { reply(response, 500, "[1,2]"); });
    server_.Get("/answer/bad-utf8", [](const auto&, auto& response) {
        // The byte 0xFF cannot occur in UTF-8. The literal is split after it because "b" is a hex
        // digit too and would otherwise be read as part of the escape.
        reply(response, 200, "{\"t\":\"a\xFF" "b\"}");
    });
    server_.Get("/answer/deep", [](const auto&, auto& response) {
        // 100000 nested arrays are well-formed JSON, but a parser that recurses for each level
        // would need a stack that deep.
        reply(response, 200, std::string(100000, '[') + std::string(100000, ']'));
    });
    server_.Get("/answer/set-cookie", [](const auto&, auto& response) {
        response.set_header("Set-Cookie", "tracker=1; Path=/");
        reply(response, 200, "{}");
    });

    // Every method on one path, recorded.
    const auto echo = [this](const httplib::Request& request, httplib::Response& response) {
        record(request);
        reply(response, 200, R"({"echo":true})");
    };
    server_.Get("/echo", echo);
    server_.Post("/echo", echo);
    server_.Put("/echo", echo);
    server_.Patch("/echo", echo);
    server_.Delete("/echo", echo);

    // Sign-in variants, one per base prefix.
    const auto login = [this](const char* path, int status, std::vector<std::string> cookies, std::string body) {
        server_.Post(path, [this, status, cookies, body](const httplib::Request& request, httplib::Response& response) {
            record(request);
            // The headers are a multimap, so emplace adds a separate Set-Cookie line for each
            // cookie instead of replacing the one before.
            for (const auto& cookie : cookies) response.headers.emplace("Set-Cookie", cookie);
            response.status = status;
            // An empty body also leaves out the content type, which gives a 200 with nothing to
            // parse.
            if (!body.empty()) response.set_content(body, "application/json");
        });
    };
    login("/two-cookies/auth/login", 200, {"session=abc123; Path=/; HttpOnly", "other=zzz"},
          R"({"id":1,"name":"Ana Souza"})");
    // The first header's leading pair has no "=", yet usable pairs follow it, so a client that
    // searches on for one would be noticed.
    login("/no-equals/auth/login", 200, {"garbage; session=x", "session=second"}, R"({"id":1})");
    login("/refused/auth/login", 401, {"session=fresh"}, R"({"detail":"E-mail ou senha incorretos"})");
    login("/empty/auth/login", 200, {"session=empty-body"}, "");
    login("/no-cookie/auth/login", 200, {}, R"({"status":"verify_email"})");
    login("/not-ascii/auth/login", 200, {"session=ma\xC3\xA7\xC3\xA3"}, R"({"id":1})");

    server_.Post("/auth/logout", [this](const httplib::Request& request, httplib::Response& response) {
        record(request);
        response.status = 204;
    });

    // Chat: conversation 409 asks for consent; any other streams its answer.
    server_.Post(R"(/app/conversations/(\d+)/messages)", [this](const httplib::Request& request,
                                                                httplib::Response& response) {
        record(request);
        // The pattern admits digits only, so stoll can fail only on a number too large for long
        // long.
        const long long id = std::stoll(request.matches[1]);
        if (id == 409) {
            reply(response, 409, R"({"detail":{"kind":"consent_required","attachment_ids":[5]}})");
            return;
        }
        // The provider below runs after this handler has returned, so the events live in a shared
        // pointer that its closure keeps alive.
        auto events = std::make_shared<std::vector<std::string>>(chat_answer(id));
        response.set_chunked_content_provider("text/event-stream", [events](std::size_t, httplib::DataSink& sink) {
            for (const auto& event : *events) {
                // An odd byte goes to the second piece. The 14 bytes of "data: [DONE]\n\n" leave
                // as "data: [" and "DONE]\n\n", so the client has to join pieces before it can
                // read a line.
                const std::size_t half = event.size() / 2;
                sink.write(event.data(), half);
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                sink.write(event.data() + half, event.size() - half);
                std::this_thread::sleep_for(std::chrono::milliseconds(3));
            }
            // All events are written in a single call of the provider; done then sends the closing
            // chunk, without which the client would go on waiting.
            sink.done();
            return true;
        });
    });

    // An attachment: the file's bytes, as the form carried them, are recorded as the body.
    server_.Post(R"(/app/conversations/(\d+)/attachments)", [this](const httplib::Request& request,
                                                                   httplib::Response& response) {
        // httplib keeps the parts of a multipart form apart from the body, so a copy of the
        // request gets the content of the part "file" as its body. Without such a part an empty
        // body is recorded.
        httplib::Request seen = request;
        seen.body = request.has_file("file") ? request.get_file_value("file").content : "";
        record(seen);
        reply(response, 200, R"({"id":1})");
    });

    // Redirects: a chain of n hops, and hops to this server and to the other one.
    server_.Get(R"(/hop/(\d+))", [](const httplib::Request& request, httplib::Response& response) {
        // "/hop/2" leads to "/hop/1" and then "/hop/0", which answers: n redirects take n + 1
        // requests.
        const int left = std::stoi(request.matches[1]);
        if (left == 0) {
            reply(response, 200, R"({"arrived":true})");
        } else {
            response.set_redirect("/hop/" + std::to_string(left - 1), 302);
        }
    });
    server_.Get("/jump-here", [](const auto&, auto& response) { response.set_redirect("/land", 302); });
    server_.Get("/jump-away", [this](const auto&, auto& response) {
        // other_base() has to be called for each request: while routes() runs, the other server is
        // not bound yet and its port is still 0.
        response.set_redirect(other_base() + "/land", 302);
    });
    // Answers with the cookie it received, or null, so the test reads from the final body whether
    // the Cookie header followed the redirect. Both servers share it, which lets the two jumps be
    // compared directly.
    const auto land = [](const httplib::Request& request, httplib::Response& response) {
        const auto cookie = request.headers.find("Cookie");
        reply(response, 200,
              cookie == request.headers.end() ? R"({"cookie":null})" : R"({"cookie":")" + cookie->second + "\"}");
    };
    server_.Get("/land", land);
    other_.Get("/land", land);

    // Requests with a body, redirected with their method kept (307) within this server or to
    // the other one, where whatever arrives is recorded.
    server_.Post("/post-jump-here", [](const auto&, auto& response) { response.set_redirect("/echo", 307); });
    server_.Post("/post-jump-away", [this](const auto&, auto& response) {
        response.set_redirect(other_base() + "/elsewhere", 307);
    });
    server_.Put("/put-jump-away", [this](const auto&, auto& response) {
        response.set_redirect(other_base() + "/elsewhere", 308);
    });
    server_.Post("/see-other-away", [this](const auto&, auto& response) {
        // A 303 makes the client go on with a GET and no body, which is why "/elsewhere" is
        // registered for GET as well.
        response.set_redirect(other_base() + "/elsewhere", 303);
    });
    server_.Post("/redirected/auth/login", [this](const auto&, auto& response) {
        response.set_redirect(other_base() + "/elsewhere", 307);
    });
    // Records into the same list although it serves the other server, so an unchanged count for
    // "/elsewhere" shows that nothing arrived there.
    const auto elsewhere = [this](const httplib::Request& request, httplib::Response& response) {
        record(request);
        reply(response, 200, R"({"elsewhere":true})");
    };
    other_.Get("/elsewhere", elsewhere);
    other_.Post("/elsewhere", elsewhere);
    other_.Put("/elsewhere", elsewhere);

    server_.Get(R"(/slow/(\d+))", [](const httplib::Request& request, httplib::Response& response) {
        // The delay keeps several requests in flight together, and the number sent back ties each
        // answer to its request.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        reply(response, 200, R"({"n":)" + std::string(request.matches[1]) + "}");
    });
}

}  // namespace velunor::testing
