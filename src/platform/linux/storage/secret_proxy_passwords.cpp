/*
 * Keeps each proxy's user name and password as one item in the session's Secret Service. Reading
 * and writing each connect afresh and build the same three-attribute schema, so only the
 * identifier and the schema name made from it last between calls. Reading gathers the identifier's
 * items into a map keyed by proxy; writing clears a proxy's items before it makes the new one.
 */
#include "platform/linux/storage/secret_proxy_passwords.h"

#include "platform/linux/storage/secret_items.h"

namespace velunor::platform::linux_desktop {

namespace {

constexpr const char* kApplication = "application";
constexpr const char* kProxy = "proxy";
constexpr const char* kUser = "user";

}  // namespace

// identifier_ is declared before schema_name_, so it is already set when the schema name is built
// from it: "a.b" gives "a.b.Proxy".
SecretProxyPasswords::SecretProxyPasswords(std::string identifier)
    : identifier_(std::move(identifier)), schema_name_(identifier_ + ".Proxy") {}

std::expected<std::map<std::string, ProxyCredentials>, std::string> SecretProxyPasswords::read_all() {
    auto service = connect_secret_service();
    if (!service) return std::unexpected(service.error());
    const ItemSchema schema(schema_name_, {kApplication, kProxy, kUser});
    ItemAttributes ours;
    ours.with(kApplication, identifier_);
    auto found = search_items(service->get(), schema, ours, true);
    if (!found) return std::unexpected(found.error());
    std::map<std::string, ProxyCredentials> entries;
    const bool locked = found->each_unlocked([&](SecretItem* item, std::string_view password) {
        std::string proxy = item_attribute(item, kProxy);
        // An item without a proxy attribute has no key and is skipped; of two items for one proxy,
        // the one visited last stays.
        if (!proxy.empty()) entries[std::move(proxy)] = ProxyCredentials{item_attribute(item, kUser), SecretText(password)};
        return true;
    });
    // One readable entry is enough for success, even when locked items were passed over.
    if (entries.empty() && locked) return std::unexpected("keyring locked");
    return entries;
}

bool SecretProxyPasswords::write(const std::string& proxy, const ProxyCredentials& credentials) {
    auto service = connect_secret_service();
    if (!service) return false;
    // Checked before anything is deleted, so a locked default collection leaves the earlier
    // entries as they were.
    auto collection = unlocked_default_collection(service->get());
    if (!collection) return false;
    const ItemSchema schema(schema_name_, {kApplication, kProxy, kUser});
    // The user name is an attribute: an entry under another name is another item, so the
    // proxy's earlier entries go first.
    ItemAttributes earlier;
    earlier.with(kApplication, identifier_).with(kProxy, proxy);
    auto found = search_items(service->get(), schema, earlier, false);
    if (!found || !found->delete_all()) return false;
    ItemAttributes attributes;
    attributes.with(kApplication, identifier_).with(kProxy, proxy).with(kUser, credentials.username);
    g_autoptr(SecretValue) value = secret_value_new(credentials.password.c_str(), -1, "text/plain");
    const std::string label = "Velunor Desktop — proxy " + proxy;
    g_autoptr(SecretItem) item = secret_item_create_sync(collection.get(), schema.get(), attributes.table(),
                                                         label.c_str(), value, SECRET_ITEM_CREATE_REPLACE, nullptr,
                                                         nullptr);
    return item != nullptr;
}

}  // namespace velunor::platform::linux_desktop
