// Routes with their access rule. Every handler but sign-in runs only for a known caller: a
// session cookie, or on the model interface also a personal API key ("Authorization: Bearer").
// Without one the request is answered 401 before the handler runs.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include <httplib.h>

#include "devservice/config.h"
#include "devservice/http_reply.h"
#include "devservice/store.h"

namespace velunor::devservice {

inline constexpr const char* kSessionCookie = "velunor_session";

struct Caller {
    std::int64_t user_id = 0;
    std::optional<std::int64_t> api_key_id;  // set when the call came with an API key
    std::string session_digest;               // set when it came with a session cookie
};

enum class Access { session, session_or_key };

using Handler = std::function<void(const httplib::Request&, httplib::Response&, const Caller&)>;
// A handler that reads the request body itself, as it arrives (the upload, which may take it slowly).
using ReadingHandler = std::function<void(const httplib::Request&, httplib::Response&,
                                          const httplib::ContentReader&, const Caller&)>;

// What handlers share: the state, the configuration, and the flag that a shutdown has begun.
struct ServiceContext {
    Store& store;
    const Config& config;
    const std::atomic<bool>& stopping;
};

// The value of the named cookie in the request's Cookie header(s).
std::optional<std::string> cookie_value(const httplib::Request& req, std::string_view name);

Result<Caller> authenticate(const State& state, const httplib::Request& req, Access access);

class Router {
public:
    Router(httplib::Server& server, ServiceContext& context) : server_(server), context_(context) {}

    void get(const std::string& pattern, Handler handler, Access access = Access::session);
    void post(const std::string& pattern, Handler handler, Access access = Access::session);
    // The caller is known before any of the body is read.
    void post_reading(const std::string& pattern, ReadingHandler handler);
    void put(const std::string& pattern, Handler handler, Access access = Access::session);
    void patch(const std::string& pattern, Handler handler, Access access = Access::session);
    void del(const std::string& pattern, Handler handler, Access access = Access::session);
    // A route open to anyone (sign-in).
    void open_post(const std::string& pattern, httplib::Server::Handler handler);

    ServiceContext& context() { return context_; }

private:
    httplib::Server::Handler guarded(Handler handler, Access access);

    httplib::Server& server_;
    ServiceContext& context_;
};

}  // namespace velunor::devservice
