#include "platform/linux/storage/secret_proxy_passwords.h"

#include <libsecret/secret.h>

namespace velunor::platform::linux_desktop {

namespace {

constexpr const char* kApplication = "application";
constexpr const char* kProxy = "proxy";
constexpr const char* kUser = "user";

struct Schema {
    SecretSchema schema{};
    explicit Schema(const std::string& name) {
        schema.name = name.c_str();
        schema.flags = SECRET_SCHEMA_NONE;
        schema.attributes[0] = {kApplication, SECRET_SCHEMA_ATTRIBUTE_STRING};
        schema.attributes[1] = {kProxy, SECRET_SCHEMA_ATTRIBUTE_STRING};
        schema.attributes[2] = {kUser, SECRET_SCHEMA_ATTRIBUTE_STRING};
    }
};

// Attributes whose values the caller's strings keep alive.
struct Attributes {
    GHashTable* table = g_hash_table_new(g_str_hash, g_str_equal);
    ~Attributes() { g_hash_table_unref(table); }
    Attributes& with(const char* name, const std::string& value) {
        g_hash_table_insert(table, const_cast<char*>(name), const_cast<char*>(value.c_str()));
        return *this;
    }
};

struct ItemList {
    GList* items = nullptr;
    ~ItemList() { g_list_free_full(items, g_object_unref); }
};

SecretService* connect(GError** error) {
    return secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, error);
}

std::string attribute(SecretItem* item, const char* name) {
    GHashTable* attributes = secret_item_get_attributes(item);
    const auto* value = static_cast<const char*>(g_hash_table_lookup(attributes, name));
    std::string found = value ? value : "";
    g_hash_table_unref(attributes);
    return found;
}

}  // namespace

SecretProxyPasswords::SecretProxyPasswords(std::string identifier)
    : identifier_(std::move(identifier)), schema_name_(identifier_ + ".Proxy") {}

std::expected<std::map<std::string, ProxyCredentials>, std::string> SecretProxyPasswords::read_all() {
    g_autoptr(GError) error = nullptr;
    g_autoptr(SecretService) service = connect(&error);
    if (!service) return std::unexpected(error ? error->message : "secret service unavailable");
    Schema schema(schema_name_);
    Attributes wanted;
    wanted.with(kApplication, identifier_);
    // No SECRET_SEARCH_UNLOCK: a locked item stays locked and yields no secret.
    ItemList found{secret_service_search_sync(
        service, &schema.schema, wanted.table,
        static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_LOAD_SECRETS), nullptr, &error)};
    if (error) return std::unexpected(error->message);
    std::map<std::string, ProxyCredentials> entries;
    bool locked = false;
    for (GList* node = found.items; node; node = node->next) {
        auto* item = SECRET_ITEM(node->data);
        if (secret_item_get_locked(item)) {
            locked = true;
            continue;
        }
        g_autoptr(SecretValue) value = secret_item_get_secret(item);
        const gchar* password = value ? secret_value_get_text(value) : nullptr;
        std::string proxy = attribute(item, kProxy);
        if (!password || proxy.empty()) continue;
        entries[std::move(proxy)] = ProxyCredentials{attribute(item, kUser), SecretText(std::string_view(password))};
    }
    if (entries.empty() && locked) return std::unexpected("keyring locked");
    return entries;
}

bool SecretProxyPasswords::write(const std::string& proxy, const ProxyCredentials& credentials) {
    g_autoptr(GError) error = nullptr;
    g_autoptr(SecretService) service = connect(&error);
    if (!service) return false;
    g_autoptr(SecretCollection) collection = secret_collection_for_alias_sync(
        service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &error);
    if (!collection || secret_collection_get_locked(collection)) return false;
    Schema schema(schema_name_);
    // The user name is an attribute: an entry under another name is another item, so the
    // proxy's earlier entries go first.
    Attributes earlier;
    earlier.with(kApplication, identifier_).with(kProxy, proxy);
    ItemList found{secret_service_search_sync(service, &schema.schema, earlier.table, SECRET_SEARCH_ALL, nullptr,
                                              &error)};
    if (error) return false;
    for (GList* node = found.items; node; node = node->next) {
        auto* item = SECRET_ITEM(node->data);
        if (secret_item_get_locked(item) || !secret_item_delete_sync(item, nullptr, nullptr)) return false;
    }
    Attributes attributes;
    attributes.with(kApplication, identifier_).with(kProxy, proxy).with(kUser, credentials.username);
    g_autoptr(SecretValue) value = secret_value_new(credentials.password.c_str(), -1, "text/plain");
    const std::string label = "Velunor Desktop — proxy " + proxy;
    g_autoptr(SecretItem) item = secret_item_create_sync(collection, &schema.schema, attributes.table, label.c_str(),
                                                         value, SECRET_ITEM_CREATE_REPLACE, nullptr, &error);
    return item != nullptr;
}

}  // namespace velunor::platform::linux_desktop
