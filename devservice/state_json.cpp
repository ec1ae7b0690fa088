/*
 * Turns a State into the JSON document of the state file and back. Each record type has a to_json
 * and a matching reader that share literal key names, so a field must be added or renamed in both.
 * Readers use at() for required fields, which throws when one is absent, while optional ones
 * accept absence or null. Times travel as ISO 8601 text. Loading fills a fresh State and returns
 * it only when everything was read, so a bad document gives an exception and no partial state.
 */
#include <stdexcept>

#include "devservice/state.h"

namespace velunor::devservice {
namespace {

using nlohmann::json;

// state_from_json accepts this number alone, so raising it makes files already on disk unreadable
// unless the reader learns the old form too.
inline constexpr int kFormatVersion = 1;

// An empty optional becomes null, so the key stays in the document and zero or empty text remains
// distinct from no value.
template <class T>
json optional_json(const std::optional<T>& value) {
    return value ? json(*value) : json(nullptr);
}

// A missing key and a null both read as empty, so an optional field can be added without breaking
// files that lack it. A value of the wrong type throws.
template <class T>
std::optional<T> optional_from(const json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return std::nullopt;
    return it->get<T>();
}

json instant_json(Instant t) { return iso8601(t); }

// Throws std::invalid_argument on text that parse_iso8601 rejects and a json type error on a
// non-string; load_state_file catches both as std::exception.
Instant instant_from(const json& value) {
    auto parsed = parse_iso8601(value.get<std::string>());
    if (!parsed) throw std::invalid_argument("data inválida: " + value.get<std::string>());
    return *parsed;
}

std::optional<Instant> optional_instant_from(const json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return std::nullopt;
    return instant_from(*it);
}

json to_json(const AttachmentRecord& a) {
    return {{"id", a.id}, {"conversation_id", a.conversation_id}, {"user_id", a.user_id},
            {"file_name", a.file_name}, {"content_type", a.content_type}, {"kind", a.kind},
            {"size_bytes", a.size_bytes}, {"text_excerpt", a.text_excerpt},
            {"message_id", optional_json(a.message_id)}, {"created_at", instant_json(a.created_at)}};
}

AttachmentRecord attachment_from(const json& j) {
    AttachmentRecord a;
    a.id = j.at("id").get<std::int64_t>();
    a.conversation_id = j.at("conversation_id").get<std::int64_t>();
    a.user_id = j.at("user_id").get<std::int64_t>();
    a.file_name = j.at("file_name").get<std::string>();
    a.content_type = j.at("content_type").get<std::string>();
    a.kind = j.at("kind").get<std::string>();
    a.size_bytes = j.at("size_bytes").get<std::int64_t>();
    // Absent gives empty text, but an explicit null throws, unlike the fields read with
    // optional_from.
    a.text_excerpt = j.value("text_excerpt", "");
    a.message_id = optional_from<std::int64_t>(j, "message_id");
    a.created_at = instant_from(j.at("created_at"));
    return a;
}

json to_json(const MessageRecord& m) {
    return {{"id", m.id}, {"role", m.role}, {"content", m.content}, {"reasoning", optional_json(m.reasoning)},
            {"attachment_ids", m.attachment_ids}, {"model", optional_json(m.model)},
            {"created_at", instant_json(m.created_at)}};
}

MessageRecord message_from(const json& j) {
    MessageRecord m;
    m.id = j.at("id").get<std::int64_t>();
    m.role = j.at("role").get<std::string>();
    m.content = j.at("content").get<std::string>();
    m.reasoning = optional_from<std::string>(j, "reasoning");
    // May be absent, which gives no attachments. These are ids only; the attachment records are
    // stored in a list of their own.
    m.attachment_ids = j.value("attachment_ids", std::vector<std::int64_t>{});
    m.model = optional_from<std::string>(j, "model");
    m.created_at = instant_from(j.at("created_at"));
    return m;
}

json to_json(const ConversationRecord& c) {
    // Starts as an explicit array so that a conversation without messages is written as [] and not
    // as null.
    json messages = json::array();
    for (const auto& m : c.messages) messages.push_back(to_json(m));
    return {{"id", c.id}, {"user_id", c.user_id}, {"title", optional_json(c.title)}, {"model", c.model},
            {"created_at", instant_json(c.created_at)}, {"updated_at", instant_json(c.updated_at)},
            {"messages", std::move(messages)}};
}

ConversationRecord conversation_from(const json& j) {
    ConversationRecord c;
    c.id = j.at("id").get<std::int64_t>();
    c.user_id = j.at("user_id").get<std::int64_t>();
    c.title = optional_from<std::string>(j, "title");
    c.model = j.at("model").get<std::string>();
    c.created_at = instant_from(j.at("created_at"));
    c.updated_at = instant_from(j.at("updated_at"));
    for (const auto& m : j.at("messages")) c.messages.push_back(message_from(m));
    return c;
}

// The two optional times are tested by hand, because optional_json would pass the Instant itself
// to json instead of its ISO 8601 text.
json to_json(const ApiKeyRecord& k) {
    return {{"id", k.id}, {"user_id", k.user_id}, {"label", optional_json(k.label)},
            {"key_prefix", k.key_prefix}, {"key_digest", k.key_digest}, {"active", k.active},
            {"weekly_cap_usd", optional_json(k.weekly_cap_usd)}, {"created_at", instant_json(k.created_at)},
            {"revoked_at", k.revoked_at ? instant_json(*k.revoked_at) : json(nullptr)},
            {"last_used_at", k.last_used_at ? instant_json(*k.last_used_at) : json(nullptr)}};
}

ApiKeyRecord key_from(const json& j) {
    ApiKeyRecord k;
    k.id = j.at("id").get<std::int64_t>();
    k.user_id = j.at("user_id").get<std::int64_t>();
    k.label = optional_from<std::string>(j, "label");
    k.key_prefix = j.at("key_prefix").get<std::string>();
    k.key_digest = j.at("key_digest").get<std::string>();
    k.active = j.at("active").get<bool>();
    k.weekly_cap_usd = optional_from<double>(j, "weekly_cap_usd");
    k.created_at = instant_from(j.at("created_at"));
    k.revoked_at = optional_instant_from(j, "revoked_at");
    k.last_used_at = optional_instant_from(j, "last_used_at");
    return k;
}

// cost_usd is written unrounded, so totals computed after a reload match those from before it.
json to_json(const UsageRecord& u) {
    return {{"id", u.id}, {"user_id", u.user_id}, {"created_at", instant_json(u.created_at)},
            {"model", u.model}, {"provider", u.provider}, {"tokens_in", optional_json(u.tokens_in)},
            {"tokens_out", optional_json(u.tokens_out)}, {"latency_ms", optional_json(u.latency_ms)},
            {"upstream_status", optional_json(u.upstream_status)}, {"stream", u.stream},
            {"cost_usd", u.cost_usd}, {"api_key_id", optional_json(u.api_key_id)}};
}

UsageRecord usage_from(const json& j) {
    UsageRecord u;
    u.id = j.at("id").get<std::int64_t>();
    u.user_id = j.at("user_id").get<std::int64_t>();
    u.created_at = instant_from(j.at("created_at"));
    u.model = j.at("model").get<std::string>();
    u.provider = j.at("provider").get<std::string>();
    // Null and 0 stay different: an unknown token count loads as empty, not as zero tokens.
    u.tokens_in = optional_from<std::int64_t>(j, "tokens_in");
    u.tokens_out = optional_from<std::int64_t>(j, "tokens_out");
    u.latency_ms = optional_from<std::int64_t>(j, "latency_ms");
    u.upstream_status = optional_from<std::int64_t>(j, "upstream_status");
    u.stream = j.at("stream").get<bool>();
    u.cost_usd = j.at("cost_usd").get<double>();
    u.api_key_id = optional_from<std::int64_t>(j, "api_key_id");
    return u;
}

// The cap's key is monthly_spend_cap_usd although the field is monthly_cap_usd. policy_from must
// use the same spelling, because a mismatch would silently read as an empty cap.
json to_json(const ModelPolicy& p) {
    return {{"enabled", p.enabled}, {"mode", p.mode}, {"allowed_providers", p.allowed_providers},
            {"denied_providers", p.denied_providers}, {"allowed_models", p.allowed_models},
            {"denied_models", p.denied_models}, {"monthly_spend_cap_usd", optional_json(p.monthly_cap_usd)}};
}

ModelPolicy policy_from(const json& j) {
    ModelPolicy p;
    p.enabled = j.at("enabled").get<bool>();
    p.mode = j.at("mode").get<std::string>();
    p.allowed_providers = j.at("allowed_providers").get<std::vector<std::string>>();
    p.denied_providers = j.at("denied_providers").get<std::vector<std::string>>();
    p.allowed_models = j.at("allowed_models").get<std::vector<std::string>>();
    p.denied_models = j.at("denied_models").get<std::vector<std::string>>();
    p.monthly_cap_usd = optional_from<double>(j, "monthly_spend_cap_usd");
    return p;
}

}  // namespace

json state_to_json(const State& s) {
    // Conversations, attachments and keys carry their own id, so they go out as plain arrays, in
    // ascending id order because the maps are sorted. Policies and sessions do not hold their map
    // key and become objects keyed by it.
    json conversations = json::array();
    for (const auto& [id, c] : s.conversations) conversations.push_back(to_json(c));
    json attachments = json::array();
    for (const auto& [id, a] : s.attachments) attachments.push_back(to_json(a));
    json keys = json::array();
    for (const auto& [id, k] : s.keys) keys.push_back(to_json(k));
    json usage = json::array();
    for (const auto& u : s.usage) usage.push_back(to_json(u));
    json policies = json::object();
    for (const auto& [user, p] : s.policies) policies[std::to_string(user)] = to_json(p);
    json sessions = json::object();
    for (const auto& [digest, session] : s.sessions)
        sessions[digest] = {{"user_id", session.user_id}, {"created_at", instant_json(session.created_at)}};
    return {{"version", kFormatVersion},
            {"next",
             {{"conversation", s.next.conversation}, {"message", s.next.message},
              {"attachment", s.next.attachment}, {"key", s.next.key}, {"usage", s.next.usage}}},
            {"conversations", std::move(conversations)},
            {"attachments", std::move(attachments)},
            {"api_keys", std::move(keys)},
            {"usage", std::move(usage)},
            {"policies", std::move(policies)},
            {"sessions", std::move(sessions)}};
}

State state_from_json(const json& doc) {
    // Checked before anything else is read, so a file of another version gets this message and not
    // one about a missing field.
    if (doc.at("version").get<int>() != kFormatVersion)
        throw std::invalid_argument("versão de formato desconhecida: " + doc.at("version").dump());
    State s;
    // The counters are restored as stored, not worked out from the highest id: if the newest
    // record, say 12, had been removed, a recount would hand out 12 again.
    const auto& next = doc.at("next");
    s.next.conversation = next.at("conversation").get<std::int64_t>();
    s.next.message = next.at("message").get<std::int64_t>();
    s.next.attachment = next.at("attachment").get<std::int64_t>();
    s.next.key = next.at("key").get<std::int64_t>();
    s.next.usage = next.at("usage").get<std::int64_t>();
    for (const auto& c : doc.at("conversations")) {
        auto record = conversation_from(c);
        // The move happens inside the assignment, after record.id was read for the key. If two
        // entries share an id, the later one stays.
        s.conversations[record.id] = std::move(record);
    }
    for (const auto& a : doc.at("attachments")) {
        auto record = attachment_from(a);
        s.attachments[record.id] = std::move(record);
    }
    for (const auto& k : doc.at("api_keys")) {
        auto record = key_from(k);
        s.keys[record.id] = std::move(record);
    }
    // Appended in file order, which keeps the call order that State::usage promises.
    for (const auto& u : doc.at("usage")) s.usage.push_back(usage_from(u));
    // Object keys are text, so user 7 is stored as "7"; stoll turns it back and throws
    // std::invalid_argument when the key does not start with a number.
    for (const auto& [user, p] : doc.at("policies").items()) s.policies[std::stoll(user)] = policy_from(p);
    for (const auto& [digest, session] : doc.at("sessions").items())
        s.sessions[digest] = SessionRecord{session.at("user_id").get<std::int64_t>(),
                                           instant_from(session.at("created_at"))};
    return s;
}

}  // namespace velunor::devservice
