/*
 * Checks an update to an account's model rules, writes the rules as JSON, and decides whether they
 * let a model be used. policy_from_body fills a new policy while collecting problems in one shared
 * list, and returns the policy only if that list stays empty. That check is what lets
 * model_allowed compare modes and names as plain text. The monthly cap is read and reported here,
 * but it plays no part in model_allowed.
 */
#include "devservice/policy.h"

#include <algorithm>
#include <cmath>

#include "devservice/strf.h"

namespace velunor::devservice {
namespace {

// An exact comparison, so upper and lower case matter.
bool contains(const std::vector<std::string>& list, std::string_view value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

bool known_provider(const std::string& name) {
    // Kept in a local so that begin and end come from the same container.
    auto all = providers();
    return std::find(all.begin(), all.end(), name) != all.end();
}

bool known_model(const std::string& id) { return find_model(id) != nullptr; }

// Reads one optional list; an absent or null field gives an empty one. `known` is the catalog test
// for the kind of name expected. A bad item is reported at its index and skipped, so the rest are
// still checked. Repeats are dropped in order of first appearance: a, b, a gives a, b.
std::vector<std::string> names_list(const json& body, const char* field, bool (*known)(const std::string&),
                                    const char* unknown_text, Problems& problems) {
    std::vector<std::string> out;
    auto it = body.find(field);
    if (it == body.end() || it->is_null()) return out;
    if (!it->is_array()) {
        problems.add(json::array({"body", field}), "deve ser uma lista", "list_type");
        return out;
    }
    for (std::size_t i = 0; i < it->size(); ++i) {
        const json& item = (*it)[i];
        if (!item.is_string()) {
            problems.add(json::array({"body", field, i}), "deve ser um texto", "string_type");
        } else if (!known(item.get<std::string>())) {
            problems.add(json::array({"body", field, i}), strf("{}: {}", unknown_text, item.get<std::string>()),
                         "value_error");
        } else if (!contains(out, item.get<std::string>())) {
            out.push_back(item.get<std::string>());
        }
    }
    return out;
}

}  // namespace

ModelPolicy default_policy() {
    ModelPolicy p;
    p.monthly_cap_usd = 20.0;
    return p;
}

Result<ModelPolicy> policy_from_body(const json& body) {
    Problems problems;
    // Starts from a plain policy, not from default_policy or the account's current rules. An
    // update is therefore a full replacement: a list left out of the body ends up empty.
    ModelPolicy p;

    if (auto it = body.find("enabled"); it == body.end()) {
        problems.add(json::array({"body", "enabled"}), "campo obrigatório", "missing");
    } else if (!it->is_boolean()) {
        problems.add(json::array({"body", "enabled"}), "deve ser verdadeiro ou falso", "bool_type");
    } else {
        p.enabled = it->get<bool>();
    }

    if (auto it = body.find("mode"); it == body.end()) {
        // Each of the three accepted spellings is matched exactly, because model_allowed compares
        // against the same strings.
        problems.add(json::array({"body", "mode"}), "campo obrigatório", "missing");
    } else if (!it->is_string() || (*it != "off" && *it != "allowlist" && *it != "denylist")) {
        problems.add(json::array({"body", "mode"}), "deve ser 'off', 'allowlist' ou 'denylist'", "enum");
    } else {
        p.mode = it->get<std::string>();
    }

    p.allowed_providers = names_list(body, "allowed_providers", known_provider, "provedor desconhecido", problems);
    p.denied_providers = names_list(body, "denied_providers", known_provider, "provedor desconhecido", problems);
    p.allowed_models = names_list(body, "allowed_models", known_model, "modelo desconhecido", problems);
    p.denied_models = names_list(body, "denied_models", known_model, "modelo desconhecido", problems);

    // Null and an absent field both skip this block. Zero is a real cap, not a missing one: a
    // check that refuses when spending >= cap then refuses from the start.
    if (auto it = body.find("monthly_spend_cap_usd"); it != body.end() && !it->is_null()) {
        if (!it->is_number()) {
            problems.add(json::array({"body", "monthly_spend_cap_usd"}), "deve ser um número ou null", "float_type");
        } else if (double cap = it->get<double>(); !std::isfinite(cap) || cap < 0) {
            problems.add(json::array({"body", "monthly_spend_cap_usd"}), "deve ser maior ou igual a 0",
                         "greater_than_equal");
        } else {
            p.monthly_cap_usd = cap;
        }
    }

    if (!problems.empty()) return std::unexpected(problems.error());
    return p;
}

// Uses the same field names that policy_from_body reads, with null for no cap, so a client can
// edit this object and send it back.
json policy_json(const ModelPolicy& p) {
    return {{"enabled", p.enabled},
            {"mode", p.mode},
            {"allowed_providers", p.allowed_providers},
            {"denied_providers", p.denied_providers},
            {"allowed_models", p.allowed_models},
            {"denied_models", p.denied_models},
            {"monthly_spend_cap_usd", p.monthly_cap_usd ? json(*p.monthly_cap_usd) : json(nullptr)}};
}

bool model_allowed(const ModelPolicy& p, const ModelInfo& model) {
    if (!p.enabled || p.mode == "off") return true;
    // Naming the model or its provider is enough. Each mode looks only at its own pair of lists:
    // under an allow list, a provider in allowed_providers admits its models even if denied_models
    // names one of them.
    bool named_allowed = contains(p.allowed_models, model.id) || contains(p.allowed_providers, model.provider);
    bool named_denied = contains(p.denied_models, model.id) || contains(p.denied_providers, model.provider);
    if (p.mode == "allowlist") return named_allowed;
    // Reached for "denylist", and also for any other mode text that is neither "off" nor
    // "allowlist".
    return !named_denied;
}

}  // namespace velunor::devservice
