/*
 * Serves the caller's API keys: list, create, revoke and set a weekly spending cap. Input is
 * checked before the store is opened for writing, so a malformed request changes nothing. Revoking
 * and capping look the key up and alter it inside one store.write call, and a failure found there
 * comes back as a Result that is answered once the call has ended. Revoked keys stay in the state
 * and in the list. The handlers hold the service context by reference, so it has to outlive them.
 */
#include <cmath>

#include "devservice/api_key.h"
#include "devservice/routes.h"
#include "devservice/spending.h"
#include "devservice/text_util.h"

namespace velunor::devservice {
namespace {

constexpr const char* kKeyNotFound = "Chave não encontrada.";
constexpr std::size_t kMaxLabelChars = 100;

}  // namespace

void add_key_routes(Router& router) {
    ServiceContext& ctx = router.context();

    router.get("/me/api_keys", [&ctx](const httplib::Request&, httplib::Response& res, const Caller& caller) {
        json list = ctx.store.read([&](const State& s) {
            json out = json::array();
            // One instant serves the whole list, so all keys are described as of the same moment.
            Instant at = now();
            // Newest first.
            for (auto it = s.keys.rbegin(); it != s.keys.rend(); ++it)
                if (it->second.user_id == caller.user_id) out.push_back(api_key_json(s, it->second, at));
            return out;
        });
        reply_json(res, 200, list);
    });

    router.post("/me/api_keys", [&ctx](const httplib::Request& req, httplib::Response& res, const Caller& caller) {
        auto body = body_object(req);
        if (!body) return reply_error(res, body.error());
        std::optional<std::string> label;
        if (auto it = body->find("label"); it != body->end() && !it->is_null()) {
            // The length is counted before trimming: 98 letters with 5 spaces around them make 103
            // and are refused.
            Problems problems;
            if (!it->is_string()) {
                problems.add(json::array({"body", "label"}), "deve ser um texto ou null", "string_type");
            } else if (utf8_length(it->get<std::string>()) > kMaxLabelChars) {
                problems.add(json::array({"body", "label"}), "no máximo 100 caracteres", "string_too_long");
            }
            if (!problems.empty()) return reply_error(res, problems.error());
            // A label of nothing but spaces ends up the same as null or no label at all.
            std::string text = trim(it->get<std::string>());
            if (!text.empty()) label = std::move(text);
        }
        auto [key, record] = new_api_key(caller.user_id, std::move(label), now());
        json created = ctx.store.write([&](State& s) {
            // The number comes from the shared counter inside the write, so ids rise in creation
            // order; the list handler relies on that when it walks the keys backwards.
            record.id = s.next.key++;
            json info = api_key_json(s, record, record.created_at);
            s.keys.emplace(record.id, record);
            return info;
        });
        // The whole key leaves the service this once; afterwards only its prefix is known.
        created["key"] = key;
        reply_json(res, 201, created);
    });

    router.post(R"(/me/api_keys/(\d+)/revoke)", [&ctx](const httplib::Request& req, httplib::Response& res,
                                                       const Caller& caller) {
        auto id = path_id(req, 1, kKeyNotFound);
        if (!id) return reply_error(res, id.error());
        auto revoked = ctx.store.write([&](State& s) -> Result<void> {
            auto it = s.keys.find(*id);
            // Someone else's key gets the same 404 as an unknown one, so the answer does not
            // reveal that the id exists.
            if (it == s.keys.end() || it->second.user_id != caller.user_id) return fail(404, kKeyNotFound);
            // Revoking twice succeeds both times, and revoked_at keeps the time of the first.
            if (it->second.active) {
                it->second.active = false;
                it->second.revoked_at = now();
            }
            return {};
        });
        if (!revoked) return reply_error(res, revoked.error());
        reply_no_content(res);
    });

    router.patch(R"(/me/api_keys/(\d+))", [&ctx](const httplib::Request& req, httplib::Response& res,
                                                 const Caller& caller) {
        auto id = path_id(req, 1, kKeyNotFound);
        if (!id) return reply_error(res, id.error());
        auto body = body_object(req);
        if (!body) return reply_error(res, body.error());
        Problems problems;
        std::optional<double> cap;
        auto field = body->find("weekly_spend_cap_usd");
        // Absent and null differ here: null removes the cap, so a forgotten field must not be
        // taken for it.
        if (field == body->end()) {
            problems.add(json::array({"body", "weekly_spend_cap_usd"}), "campo obrigatório (null remove o teto)",
                         "missing");
        } else if (!field->is_null()) {
            // The variable v declared in the second condition is still in scope in the last
            // branch. NaN would slip past v < 0 alone, hence the finite test; a cap of 0 is
            // accepted.
            if (!field->is_number())
                problems.add(json::array({"body", "weekly_spend_cap_usd"}), "deve ser um número ou null", "float_type");
            else if (double v = field->get<double>(); !std::isfinite(v) || v < 0)
                problems.add(json::array({"body", "weekly_spend_cap_usd"}), "deve ser maior ou igual a 0",
                             "greater_than_equal");
            else
                cap = v;
        }
        if (!problems.empty()) return reply_error(res, problems.error());
        auto updated = ctx.store.write([&](State& s) -> Result<json> {
            auto it = s.keys.find(*id);
            if (it == s.keys.end() || it->second.user_id != caller.user_id) return fail(404, kKeyNotFound);
            // Ownership is settled first, so a revoked key of another user is a 404 and not this
            // 409.
            if (!it->second.active) return fail(409, "Esta chave foi revogada; o teto não pode mais ser alterado.");
            it->second.weekly_cap_usd = cap;
            return api_key_json(s, it->second, now());
        });
        if (!updated) return reply_error(res, updated.error());
        reply_json(res, 200, *updated);
    });
}

}  // namespace velunor::devservice
