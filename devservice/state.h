// Everything the service remembers, as plain records. One `State` holds every account's data; the
// records carry their owner's user id. Secrets appear only as SHA-256 digests.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "devservice/time_text.h"

namespace velunor::devservice {

struct AttachmentRecord {
    std::int64_t id = 0;
    std::int64_t conversation_id = 0;
    std::int64_t user_id = 0;
    std::string file_name;
    std::string content_type;
    std::string kind;  // "text", "pdf", "image", "document" (see attachment_kind.h)
    std::int64_t size_bytes = 0;
    std::string text_excerpt;  // the start of a text file, for answers that quote it
    std::optional<std::int64_t> message_id;  // set once the attachment went out with a message
    Instant created_at;
};

struct MessageRecord {
    std::int64_t id = 0;
    std::string role;  // "user" or "assistant"
    std::string content;
    std::optional<std::string> reasoning;
    std::vector<std::int64_t> attachment_ids;
    std::optional<std::string> model;
    Instant created_at;
};

struct ConversationRecord {
    std::int64_t id = 0;
    std::int64_t user_id = 0;
    std::optional<std::string> title;  // null until the first message names it
    std::string model;
    Instant created_at;
    Instant updated_at;
    std::vector<MessageRecord> messages;
};

struct ApiKeyRecord {
    std::int64_t id = 0;
    std::int64_t user_id = 0;
    std::optional<std::string> label;
    std::string key_prefix;
    std::string key_digest;
    bool active = true;
    std::optional<double> weekly_cap_usd;
    Instant created_at;
    std::optional<Instant> revoked_at;
    std::optional<Instant> last_used_at;
};

struct UsageRecord {
    std::int64_t id = 0;
    std::int64_t user_id = 0;
    Instant created_at;
    std::string model;
    std::string provider;
    std::optional<std::int64_t> tokens_in;
    std::optional<std::int64_t> tokens_out;
    std::optional<std::int64_t> latency_ms;
    std::optional<std::int64_t> upstream_status;
    bool stream = false;
    double cost_usd = 0;
    std::optional<std::int64_t> api_key_id;
};

struct ModelPolicy {
    bool enabled = false;
    std::string mode = "off";  // "off", "allowlist" or "denylist"
    std::vector<std::string> allowed_providers;
    std::vector<std::string> denied_providers;
    std::vector<std::string> allowed_models;
    std::vector<std::string> denied_models;
    std::optional<double> monthly_cap_usd;
};

struct SessionRecord {
    std::int64_t user_id = 0;
    Instant created_at;
};

struct IdCounters {
    std::int64_t conversation = 1;
    std::int64_t message = 1;
    std::int64_t attachment = 1;
    std::int64_t key = 1;
    std::int64_t usage = 1;
};

struct State {
    IdCounters next;
    std::map<std::int64_t, ConversationRecord> conversations;
    std::map<std::int64_t, AttachmentRecord> attachments;
    std::map<std::int64_t, ApiKeyRecord> keys;
    std::vector<UsageRecord> usage;  // in the order the calls were made
    std::map<std::int64_t, ModelPolicy> policies;  // by user id; a missing entry is the default
    std::map<std::string, SessionRecord> sessions;  // by the digest of the session token
};

// The state file's form. `state_from_json` throws nlohmann::json::exception on a malformed file.
nlohmann::json state_to_json(const State& state);
State state_from_json(const nlohmann::json& doc);

}  // namespace velunor::devservice
