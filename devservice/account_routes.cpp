/*
 * Answers the calling account's requests about its spending policy and its usage, and lists the
 * providers and models a policy can refer to. Handlers first check the body or the query numbers
 * and return on the first error, so bad input does not reach the store. State is then read or
 * changed inside a callback given to the shared store, under the user id taken from the caller and
 * not from the request.
 */
#include "devservice/catalog.h"
#include "devservice/policy.h"
#include "devservice/routes.h"
#include "devservice/spending.h"

namespace velunor::devservice {
namespace {

constexpr std::int64_t kDefaultDays = 30;
constexpr std::int64_t kMaxDays = 365;
constexpr std::int64_t kDefaultPageSize = 50;
constexpr std::int64_t kMaxPageSize = 200;
// Far beyond any real history, small enough that offset + limit cannot overflow.
constexpr std::int64_t kMaxOffset = 1'000'000'000;

}  // namespace

void add_account_routes(Router& router) {
    // The handlers keep this reference and run long after this function has returned, so the
    // context must outlive them.
    ServiceContext& ctx = router.context();

    router.get("/me/policy", [&ctx](const httplib::Request&, httplib::Response& res, const Caller& caller) {
        reply_json(res, 200, ctx.store.read([&](const State& s) { return policy_status_json(s, caller.user_id, now()); }));
    });

    router.put("/me/policy", [&ctx](const httplib::Request& req, httplib::Response& res, const Caller& caller) {
        auto body = body_object(req);
        if (!body) return reply_error(res, body.error());
        auto policy = policy_from_body(*body);
        if (!policy) return reply_error(res, policy.error());
        // The new policy replaces the old one as a whole, nothing is merged. The status is built
        // in the same write callback, so the reply describes exactly what was just stored.
        json status = ctx.store.write([&](State& s) {
            s.policies[caller.user_id] = *policy;
            return policy_status_json(s, caller.user_id, now());
        });
        reply_json(res, 200, status);
    });

    router.get("/me/policy/catalog", [](const httplib::Request&, httplib::Response& res, const Caller&) {
        json names = json::array();
        for (auto p : providers()) names.push_back(p);
        json list = json::array();
        for (const auto& m : models()) list.push_back({{"model", m.id}, {"provider", m.provider}});
        reply_json(res, 200, {{"providers", names}, {"models", list}});
    });

    router.get("/me/usage/summary", [&ctx](const httplib::Request& req, httplib::Response& res, const Caller& caller) {
        auto days = query_integer(req, "days", kDefaultDays, 1, kMaxDays);
        if (!days) return reply_error(res, days.error());
        reply_json(res, 200,
                   ctx.store.read([&](const State& s) { return usage_summary_json(s, caller.user_id, *days, now()); }));
    });

    router.get("/me/usage", [&ctx](const httplib::Request& req, httplib::Response& res, const Caller& caller) {
        auto limit = query_integer(req, "limit", kDefaultPageSize, 1, kMaxPageSize);
        if (!limit) return reply_error(res, limit.error());
        // Zero is a valid offset, the first page, while a limit starts at 1.
        auto offset = query_integer(req, "offset", 0, 0, kMaxOffset);
        if (!offset) return reply_error(res, offset.error());
        reply_json(res, 200,
                   ctx.store.read([&](const State& s) { return usage_page_json(s, caller.user_id, *limit, *offset); }));
    });
}

}  // namespace velunor::devservice
