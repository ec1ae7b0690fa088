#include "platform/linux/storage/secret_credential_store.h"

#include <libsecret/secret.h>

namespace velunor::platform::linux_desktop {

namespace {

constexpr const char* kAttribute = "application";

struct Lookup {
    SecretSchema schema{};
    GHashTable* attributes = nullptr;

    Lookup(const std::string& schema_name, const std::string& identifier) {
        schema.name = schema_name.c_str();
        schema.flags = SECRET_SCHEMA_NONE;
        schema.attributes[0] = {kAttribute, SECRET_SCHEMA_ATTRIBUTE_STRING};
        attributes = g_hash_table_new(g_str_hash, g_str_equal);
        g_hash_table_insert(attributes, const_cast<char*>(kAttribute),
                            const_cast<char*>(identifier.c_str()));
    }
    ~Lookup() { g_hash_table_unref(attributes); }
    Lookup(const Lookup&) = delete;
    Lookup& operator=(const Lookup&) = delete;
};

struct ItemList {
    GList* items = nullptr;
    ~ItemList() { g_list_free_full(items, g_object_unref); }
};

SecretService* connect(GError** error) {
    return secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, error);
}

}  // namespace

SecretCredentialStore::SecretCredentialStore(std::string identifier)
    : identifier_(std::move(identifier)), schema_name_(identifier_ + ".Session") {}

std::expected<std::optional<std::string>, std::string> SecretCredentialStore::read() {
    g_autoptr(GError) error = nullptr;
    g_autoptr(SecretService) service = connect(&error);
    if (!service) return std::unexpected(error ? error->message : "secret service unavailable");
    Lookup lookup(schema_name_, identifier_);
    // No SECRET_SEARCH_UNLOCK: a locked item stays locked and yields no secret.
    ItemList found{secret_service_search_sync(service, &lookup.schema, lookup.attributes,
                                              SECRET_SEARCH_LOAD_SECRETS, nullptr, &error)};
    if (error) return std::unexpected(error->message);
    bool locked = false;
    for (GList* node = found.items; node; node = node->next) {
        auto* item = SECRET_ITEM(node->data);
        if (secret_item_get_locked(item)) {
            locked = true;
            continue;
        }
        g_autoptr(SecretValue) value = secret_item_get_secret(item);
        if (!value) continue;
        const gchar* text = secret_value_get_text(value);
        if (text && *text) return std::optional<std::string>(text);
    }
    if (locked) return std::unexpected("keyring locked");
    return std::optional<std::string>{};
}

bool SecretCredentialStore::write(const std::string& secret) {
    g_autoptr(GError) error = nullptr;
    g_autoptr(SecretService) service = connect(&error);
    if (!service) return false;
    g_autoptr(SecretCollection) collection = secret_collection_for_alias_sync(
        service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &error);
    if (!collection || secret_collection_get_locked(collection)) return false;
    Lookup lookup(schema_name_, identifier_);
    g_autoptr(SecretValue) value = secret_value_new(secret.c_str(), -1, "text/plain");
    g_autoptr(SecretItem) item = secret_item_create_sync(
        collection, &lookup.schema, lookup.attributes, "Velunor Desktop — sessão", value,
        SECRET_ITEM_CREATE_REPLACE, nullptr, &error);
    return item != nullptr;
}

bool SecretCredentialStore::remove() {
    g_autoptr(GError) error = nullptr;
    g_autoptr(SecretService) service = connect(&error);
    if (!service) return false;
    Lookup lookup(schema_name_, identifier_);
    ItemList found{secret_service_search_sync(service, &lookup.schema, lookup.attributes,
                                              SECRET_SEARCH_ALL, nullptr, &error)};
    if (error) return false;
    bool removed = true;
    for (GList* node = found.items; node; node = node->next) {
        auto* item = SECRET_ITEM(node->data);
        removed = !secret_item_get_locked(item) &&
                  secret_item_delete_sync(item, nullptr, nullptr) && removed;
    }
    return removed;
}

}  // namespace velunor::platform::linux_desktop
