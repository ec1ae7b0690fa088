/*
 * Signs users in and out with a session cookie and reports who is signed in. Login validates the
 * body, checks the account and the one configured password, then stores the session under the
 * token's digest; the token itself goes only into the cookie. Logout erases the session by that
 * same digest, and /auth/me looks up the account from the caller's user id.
 */
#include "devservice/accounts.h"
#include "devservice/routes.h"
#include "devservice/secrets.h"

namespace velunor::devservice {
namespace {

json profile_json(const Account& a) {
    return {{"id", a.id}, {"name", a.name}, {"email", a.email}, {"created_at", a.created_at}, {"email_verified", true}};
}

}  // namespace

void add_auth_routes(Router& router) {
    ServiceContext& ctx = router.context();

    router.open_post("/auth/login", [&ctx](const httplib::Request& req, httplib::Response& res) {
        auto body = body_object(req);
        if (!body) return reply_error(res, body.error());
        // Gathers the problems of both fields, so one reply can list them all. Past this check,
        // both at() calls below find a string.
        Problems problems;
        for (const char* field : {"email", "password"}) {
            auto it = body->find(field);
            if (it == body->end()) problems.add(json::array({"body", field}), "campo obrigatório", "missing");
            else if (!it->is_string()) problems.add(json::array({"body", field}), "deve ser um texto", "string_type");
        }
        if (!problems.empty()) return reply_error(res, problems.error());

        const Account* account = find_account_by_email(body->at("email").get<std::string>());
        // The password is checked even for an unknown e-mail, so both failures take the same time.
        bool password_ok = same_secret(body->at("password").get<std::string>(), ctx.config.demo_password);
        if (!account || !password_ok)
            return reply_error(res, HttpError{401, "E-mail ou senha incorretos."});
        // Comes after the password check, so only someone who knows the password learns of this
        // state. The reply is a 200 without a session cookie, so clients must look at the status
        // field.
        if (account->first_access_pending)
            return reply_json(res, 200, {{"status", "verify_email"}});

        std::string token = random_hex(32);
        ctx.store.write([&](State& s) {
            // Keyed by digest, so the stored sessions do not contain a token that could be sent as
            // a cookie.
            s.sessions[sha256_hex(token)] = SessionRecord{account->id, now()};
        });
        res.set_header("Set-Cookie", std::string(kSessionCookie) + "=" + token + "; Path=/; HttpOnly; SameSite=Lax");
        // A second, unrelated cookie: clients must take the session from the first one only.
        res.set_header("Set-Cookie", "velunor_locale=pt-BR; Path=/; Max-Age=31536000; SameSite=Lax");
        reply_json(res, 200, profile_json(*account));
    });

    router.post("/auth/logout", [&ctx](const httplib::Request&, httplib::Response& res, const Caller& caller) {
        ctx.store.write([&](State& s) { s.sessions.erase(caller.session_digest); });
        // Max-Age=0 makes the browser drop the cookie. Name and path must match those set at
        // login, or the old cookie would stay.
        res.set_header("Set-Cookie", std::string(kSessionCookie) + "=; Path=/; Max-Age=0; HttpOnly; SameSite=Lax");
        reply_no_content(res);
    });

    router.get("/auth/me", [](const httplib::Request&, httplib::Response& res, const Caller& caller) {
        // A session can outlive its account; the 401 then sends the client back to signing in.
        const Account* account = find_account(caller.user_id);
        if (!account) return reply_error(res, HttpError{401, "Conta não encontrada. Entre novamente."});
        reply_json(res, 200, profile_json(*account));
    });
}

}  // namespace velunor::devservice
