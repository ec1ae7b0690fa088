/*
 * Works out who is calling and ties handlers to the server's routes. authenticate hashes the token
 * from a bearer header or the session cookie and looks for that digest in the state, giving a
 * Caller or a 401. guarded wraps a handler in this check, and the ordinary registration methods go
 * through it. post_reading makes the check itself, and open_post registers its handler without
 * one.
 */
#include "devservice/router.h"

#include "devservice/secrets.h"
#include "devservice/text_util.h"

namespace velunor::devservice {
namespace {

// The scheme matches in any letter case and includes its space: "BEARER abc" gives "abc". Another
// scheme or an empty token gives nullopt, and authenticate then turns to the cookie.
std::optional<std::string> bearer_token(const httplib::Request& req) {
    std::string header = req.get_header_value("Authorization");
    if (header.size() < 7 || to_lower(header.substr(0, 7)) != "bearer ") return std::nullopt;
    std::string token = trim(std::string_view(header).substr(7));
    if (token.empty()) return std::nullopt;
    return token;
}

}  // namespace

// The first match wins, across all Cookie headers in order. Values are trimmed but not decoded.
std::optional<std::string> cookie_value(const httplib::Request& req, std::string_view name) {
    std::size_t count = req.get_header_value_count("Cookie");
    for (std::size_t n = 0; n < count; ++n) {
        std::string text = req.get_header_value("Cookie", n);
        std::string_view header = text;
        while (!header.empty()) {
            auto end = header.find(';');
            std::string pair = trim(header.substr(0, end));
            // Moves on before the pair is examined, so a piece without '=' can be skipped without
            // looping on it forever.
            header = end == std::string_view::npos ? std::string_view{} : header.substr(end + 1);
            // Only the first '=' separates, so "b=2=3" gives b the value "2=3".
            auto eq = pair.find('=');
            if (eq == std::string::npos) continue;
            if (trim(std::string_view(pair).substr(0, eq)) == name) return trim(std::string_view(pair).substr(eq + 1));
        }
    }
    return std::nullopt;
}

Result<Caller> authenticate(const State& state, const httplib::Request& req, Access access) {
    // Where keys are accepted, a bearer token settles the matter alone: a wrong or revoked one is
    // refused even if a valid cookie came too. On session-only routes the header is ignored.
    if (access == Access::session_or_key) {
        if (auto token = bearer_token(req)) {
            std::string digest = sha256_hex(*token);
            // Keys are stored by id, so the digest has to be searched for one by one.
            for (const auto& [id, key] : state.keys) {
                if (key.key_digest != digest) continue;
                if (!key.active) return fail(401, "Esta chave de API foi revogada.");
                // The key's id travels with the caller, which is what lets a handler apply the
                // key's own cap.
                return Caller{key.user_id, key.id, {}};
            }
            return fail(401, "Chave de API inválida.");
        }
    }
    auto token = cookie_value(req, kSessionCookie);
    if (!token || token->empty()) return fail(401, "Você não está conectado. Entre com sua conta para continuar.");
    std::string digest = sha256_hex(*token);
    // Sessions, unlike keys, are stored under their digest, so one lookup is enough.
    auto session = state.sessions.find(digest);
    if (session == state.sessions.end()) return fail(401, "Sua sessão expirou ou não é válida. Entre novamente.");
    return Caller{session->second.user_id, std::nullopt, digest};
}

// The access rule is fixed at registration, while the caller is worked out afresh for each
// request.
httplib::Server::Handler Router::guarded(Handler handler, Access access) {
    // The router only registers routes and is gone by the time they run; the context stays.
    return [context = &context_, handler = std::move(handler), access](const httplib::Request& req,
                                                                       httplib::Response& res) {
        // The caller is copied out and the read ends before the handler runs, so the handler can
        // open its own reads and writes on the store.
        auto caller = context->store.read([&](const State& s) { return authenticate(s, req, access); });
        if (!caller) return reply_error(res, caller.error());
        handler(req, res, *caller);
    };
}

void Router::get(const std::string& pattern, Handler handler, Access access) {
    server_.Get(pattern, guarded(std::move(handler), access));
}
void Router::post(const std::string& pattern, Handler handler, Access access) {
    server_.Post(pattern, guarded(std::move(handler), access));
}
// The ContentReader form of Post leaves the body unread until the handler asks for it. API keys
// are not accepted here.
void Router::post_reading(const std::string& pattern, ReadingHandler handler) {
    server_.Post(pattern, [context = &context_, handler = std::move(handler)](
                              const httplib::Request& req, httplib::Response& res,
                              const httplib::ContentReader& reader) {
        auto caller = context->store.read([&](const State& s) { return authenticate(s, req, Access::session); });
        if (!caller) return reply_error(res, caller.error());
        handler(req, res, reader, *caller);
    });
}
void Router::put(const std::string& pattern, Handler handler, Access access) {
    server_.Put(pattern, guarded(std::move(handler), access));
}
void Router::patch(const std::string& pattern, Handler handler, Access access) {
    server_.Patch(pattern, guarded(std::move(handler), access));
}
void Router::del(const std::string& pattern, Handler handler, Access access) {
    server_.Delete(pattern, guarded(std::move(handler), access));
}
// The handler gets no Caller and must do any checking itself.
void Router::open_post(const std::string& pattern, httplib::Server::Handler handler) {
    server_.Post(pattern, std::move(handler));
}

}  // namespace velunor::devservice
