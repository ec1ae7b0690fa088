/*
 * Builds a new key and the record that can later recognise it: the plain key leaves only in the
 * returned pair, while the record carries just its prefix and digest.
 */
#include "devservice/api_key.h"

#include "devservice/secrets.h"

namespace velunor::devservice {

std::pair<std::string, ApiKeyRecord> new_api_key(std::int64_t user_id, std::optional<std::string> label, Instant at) {
    std::string key = "vlr-" + random_alnum(40);
    ApiKeyRecord record;
    record.user_id = user_id;
    record.label = std::move(label);
    record.key_prefix = key.substr(0, kKeyPrefixChars);
    record.key_digest = sha256_hex(key);
    record.created_at = at;
    return {key, record};
}

}  // namespace velunor::devservice
