/*
 * Adds up what calls cost and turns usage, keys and policy into JSON. The figures are worked out
 * afresh from the state's list of usage records, with no running totals, so a call counts as soon
 * as record_usage has appended it. The listings walk that list backwards and take its end as the
 * newest, so it has to stay in time order. Amounts are summed unrounded and rounded only when
 * given out.
 */
#include "devservice/spending.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "devservice/catalog.h"
#include "devservice/policy.h"

namespace velunor::devservice {

// Keeps six decimals, a millionth of a dollar: 0.0123456 becomes 0.012346.
double round_usd(double value) { return std::round(value * 1e6) / 1e6; }

double month_spend_usd(const State& state, std::int64_t user_id, Instant at) {
    Instant from = month_start(at);
    double sum = 0;
    // Both ends count: a call made exactly at the start of the month or at `at` is included.
    for (const auto& u : state.usage)
        if (u.user_id == user_id && u.created_at >= from && u.created_at <= at) sum += u.cost_usd;
    return round_usd(sum);
}

double key_week_spend_usd(const State& state, std::int64_t key_id, Instant at) {
    Instant from = week_start(at);
    double sum = 0;
    // A call made without a key is left out, because an empty optional never equals a number.
    for (const auto& u : state.usage)
        if (u.api_key_id == key_id && u.created_at >= from && u.created_at <= at) sum += u.cost_usd;
    return round_usd(sum);
}

// The reference points into the state, or to a default built once and shared by users without a
// policy of their own. In the first case it lasts only as long as that entry, so it must not
// outlive the access to the state.
const ModelPolicy& policy_of(const State& state, std::int64_t user_id) {
    static const ModelPolicy kDefault = default_policy();
    auto it = state.policies.find(user_id);
    return it == state.policies.end() ? kDefault : it->second;
}

json policy_status_json(const State& state, std::int64_t user_id, Instant at) {
    return {{"month_spend_usd", month_spend_usd(state, user_id, at)},
            {"usd_brl", kUsdBrl},
            {"policy", policy_json(policy_of(state, user_id))}};
}

json usage_summary_json(const State& state, std::int64_t user_id, std::int64_t days, Instant at) {
    Instant from = at - std::chrono::days{days};
    struct ModelTotals {
        std::string provider;
        std::string model;
        std::int64_t requests = 0, tokens_in = 0, tokens_out = 0;
        double cost = 0;
        std::size_t first_seen = 0;
    };
    std::map<std::string, ModelTotals> by_model;
    std::int64_t requests = 0, tokens_in = 0, tokens_out = 0;
    double cost = 0;
    // Newest first, so that ties in the per-model list follow the most recent use.
    for (auto it = state.usage.rbegin(); it != state.usage.rend(); ++it) {
        const auto& u = *it;
        if (u.user_id != user_id || u.created_at < from || u.created_at > at) continue;
        ++requests;
        // Counts that were not reported add zero, but the call still counts as a request.
        tokens_in += u.tokens_in.value_or(0);
        tokens_out += u.tokens_out.value_or(0);
        cost += u.cost_usd;
        auto [entry, inserted] = by_model.try_emplace(u.provider + "\n" + u.model);
        if (inserted) {
            entry->second.provider = u.provider;
            entry->second.model = u.model;
            // The size after the insertion: the first pair met gets 1, the next 2. No two are
            // equal, so rows with the same number of requests still have a definite order, which
            // the map, sorted by its key, would not keep.
            entry->second.first_seen = by_model.size();
        }
        ++entry->second.requests;
        entry->second.tokens_in += u.tokens_in.value_or(0);
        entry->second.tokens_out += u.tokens_out.value_or(0);
        entry->second.cost += u.cost_usd;
    }
    std::vector<ModelTotals> rows;
    for (auto& [key, totals] : by_model) rows.push_back(std::move(totals));
    std::sort(rows.begin(), rows.end(), [](const ModelTotals& a, const ModelTotals& b) {
        return a.requests != b.requests ? a.requests > b.requests : a.first_seen < b.first_seen;
    });
    json list = json::array();
    for (const auto& r : rows)
        list.push_back({{"provider", r.provider}, {"model", r.model}, {"requests", r.requests},
                        {"tokens_in", r.tokens_in}, {"tokens_out", r.tokens_out}, {"cost_usd", round_usd(r.cost)}});
    return {{"days", days},
            {"from", iso8601(from)},
            {"to", iso8601(at)},
            {"totals",
             {{"requests", requests}, {"tokens_in", tokens_in}, {"tokens_out", tokens_out}, {"cost_usd", round_usd(cost)}}},
            {"by_model", std::move(list)}};
}

json usage_page_json(const State& state, std::int64_t user_id, std::int64_t limit, std::int64_t offset) {
    auto optional_json = [](const std::optional<std::int64_t>& v) { return v ? json(*v) : json(nullptr); };
    std::int64_t total = 0;
    json items = json::array();
    for (auto it = state.usage.rbegin(); it != state.usage.rend(); ++it) {
        const auto& u = *it;
        if (u.user_id != user_id) continue;
        // Here total is still this call's position among the user's, 0 being the newest: offset 20
        // and limit 10 take positions 20 to 29. The walk goes on past the page to count the rest.
        if (total >= offset && total < offset + limit) {
            json entry{{"id", u.id},
                       {"created_at", iso8601(u.created_at)},
                       {"model", u.model},
                       {"provider", u.provider},
                       {"tokens_in", optional_json(u.tokens_in)},
                       {"tokens_out", optional_json(u.tokens_out)},
                       {"latency_ms", optional_json(u.latency_ms)},
                       {"upstream_status", optional_json(u.upstream_status)},
                       {"stream", u.stream},
                       {"cost_usd", round_usd(u.cost_usd)},
                       {"source", u.api_key_id ? "api_key" : "app"}};
            // Calls made without a key lack this field; it is null when the key is not in the
            // state.
            if (u.api_key_id) {
                auto key = state.keys.find(*u.api_key_id);
                entry["api_key_prefix"] = key == state.keys.end() ? json(nullptr) : json(key->second.key_prefix);
            }
            items.push_back(std::move(entry));
        }
        ++total;
    }
    return {{"total", total}, {"limit", limit}, {"offset", offset}, {"items", std::move(items)}};
}

json api_key_json(const State& state, const ApiKeyRecord& key, Instant at) {
    auto instant_or_null = [](const std::optional<Instant>& t) { return t ? json(iso8601(*t)) : json(nullptr); };
    return {{"id", key.id},
            {"label", key.label ? json(*key.label) : json(nullptr)},
            {"key_prefix", key.key_prefix},
            {"is_active", key.active},
            {"weekly_spend_cap_usd", key.weekly_cap_usd ? json(*key.weekly_cap_usd) : json(nullptr)},
            {"week_spend_usd", key_week_spend_usd(state, key.id, at)},
            {"created_at", iso8601(key.created_at)},
            {"last_used_at", instant_or_null(key.last_used_at)},
            {"revoked_at", instant_or_null(key.revoked_at)}};
}

// Appends without sorting, so callers add calls in time order or sort afterwards, as
// seed_conversations does. The id is read back from the list because the record has been moved
// into it.
std::int64_t record_usage(State& state, UsageRecord record) {
    record.id = state.next.usage++;
    state.usage.push_back(std::move(record));
    return state.usage.back().id;
}

}  // namespace velunor::devservice
