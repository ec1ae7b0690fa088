/*
 * Keeps a single secret in the Secret Service, found by the schema name and an attribute holding
 * the identifier. Each operation connects afresh and builds the same schema and attributes, so
 * read, write and remove address the same item. read tells an absent secret (an empty optional)
 * from an unavailable keyring (an error).
 */
#include "platform/linux/storage/secret_credential_store.h"

#include "platform/linux/storage/secret_items.h"

namespace velunor::platform::linux_desktop {

namespace {

constexpr const char* kApplication = "application";

}  // namespace

// schema_name_ is built from identifier_, not from the parameter, which has already been moved
// from; identifier_ must stay declared first.
SecretCredentialStore::SecretCredentialStore(std::string identifier)
    : identifier_(std::move(identifier)), schema_name_(identifier_ + ".Session") {}

std::expected<std::optional<std::string>, std::string> SecretCredentialStore::read() {
    auto service = connect_secret_service();
    if (!service) return std::unexpected(service.error());
    const ItemSchema schema(schema_name_, {kApplication});
    ItemAttributes ours;
    ours.with(kApplication, identifier_);
    auto found = search_items(service->get(), schema, ours, true);
    if (!found) return std::unexpected(found.error());
    std::optional<std::string> secret;
    const bool locked = found->each_unlocked([&](SecretItem*, std::string_view text) {
        if (!text.empty()) secret.emplace(text);
        // Returning false stops the walk, so the first non-empty secret wins.
        return !secret;
    });
    // A locked item matters only when no unlocked one gave a secret.
    if (!secret && locked) return std::unexpected("keyring locked");
    return secret;
}

bool SecretCredentialStore::write(const std::string& secret) {
    auto service = connect_secret_service();
    if (!service) return false;
    auto collection = unlocked_default_collection(service->get());
    if (!collection) return false;
    const ItemSchema schema(schema_name_, {kApplication});
    ItemAttributes ours;
    ours.with(kApplication, identifier_);
    // A length of -1 means NUL-terminated, so the stored text ends at the first NUL byte.
    g_autoptr(SecretValue) value = secret_value_new(secret.c_str(), -1, "text/plain");
    g_autoptr(SecretItem) item = secret_item_create_sync(collection.get(), schema.get(), ours.table(),
                                                         "Velunor Desktop — sessão", value,
                                                         SECRET_ITEM_CREATE_REPLACE, nullptr, nullptr);
    return item != nullptr;
}

bool SecretCredentialStore::remove() {
    auto service = connect_secret_service();
    if (!service) return false;
    const ItemSchema schema(schema_name_, {kApplication});
    ItemAttributes ours;
    ours.with(kApplication, identifier_);
    auto found = search_items(service->get(), schema, ours, false);
    // With nothing found, delete_all returns true, so removing an absent secret succeeds.
    return found && found->delete_all();
}

}  // namespace velunor::platform::linux_desktop
