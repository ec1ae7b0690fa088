/*
 * Wraps the libsecret calls shared by the keyring stores, tying GLib lists, tables and errors to
 * C++ lifetimes. A caller connects, describes its items with an ItemSchema and ItemAttributes,
 * then searches and walks the FoundItems. Locked items are reported or skipped, never unlocked.
 * The calls are synchronous and block until the service answers.
 */
#include "platform/linux/storage/secret_items.h"

namespace velunor::platform::linux_desktop {

ItemSchema::ItemSchema(std::string name, std::initializer_list<const char*> attributes) : name_(std::move(name)) {
    // The schema points into name_ and at the caller's attribute names, so both must outlive its
    // use.
    schema_.name = name_.c_str();
    schema_.flags = SECRET_SCHEMA_NONE;
    int at = 0;
    for (const char* attribute : attributes) schema_.attributes[at++] = {attribute, SECRET_SCHEMA_ATTRIBUTE_STRING};
}

// Without destroy functions the table owns neither keys nor values. Strings given to with() must
// live, unchanged, as long as the table is used; a temporary would leave a dangling pointer.
ItemAttributes::ItemAttributes() : table_(g_hash_table_new(g_str_hash, g_str_equal)) {}

ItemAttributes::~ItemAttributes() { g_hash_table_unref(table_); }

ItemAttributes& ItemAttributes::with(const char* name, const std::string& value) {
    g_hash_table_insert(table_, const_cast<char*>(name), const_cast<char*>(value.c_str()));
    return *this;
}

FoundItems::~FoundItems() { g_list_free_full(items_, g_object_unref); }

// Returns whether a locked item was met before the walk ended; items after the one where visit
// returned false are not looked at.
bool FoundItems::each_unlocked(const std::function<bool(SecretItem*, std::string_view secret)>& visit) const {
    bool locked = false;
    for (GList* node = items_; node; node = node->next) {
        auto* item = SECRET_ITEM(node->data);
        if (secret_item_get_locked(item)) {
            locked = true;
            continue;
        }
        g_autoptr(SecretValue) value = secret_item_get_secret(item);
        // Null when the secret wasn't loaded or isn't text; such an item is passed over without a
        // visit.
        const gchar* text = value ? secret_value_get_text(value) : nullptr;
        if (text && !visit(item, text)) break;
    }
    return locked;
}

bool FoundItems::delete_all() const {
    bool deleted = true;
    for (GList* node = items_; node; node = node->next) {
        auto* item = SECRET_ITEM(node->data);
        // deleted comes last so that an earlier failure doesn't short-circuit the deletion: if the
        // first of three items is locked, the other two are still deleted and the result is false.
        deleted = !secret_item_get_locked(item) && secret_item_delete_sync(item, nullptr, nullptr) && deleted;
    }
    return deleted;
}

std::expected<GObjectPtr<SecretService>, std::string> connect_secret_service() {
    g_autoptr(GError) error = nullptr;
    auto service = adopt(secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error));
    if (!service) return std::unexpected(error ? error->message : "secret service unavailable");
    return service;
}

std::expected<FoundItems, std::string> search_items(SecretService* service, const ItemSchema& schema,
                                                    const ItemAttributes& attributes, bool with_secrets) {
    g_autoptr(GError) error = nullptr;
    // No SECRET_SEARCH_UNLOCK: a locked item stays locked and yields no secret.
    const auto flags = static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL |
                                                      (with_secrets ? SECRET_SEARCH_LOAD_SECRETS : 0));
    // The list has its owner before the error check, so it is freed on either return. No matches
    // is a null list without an error, which is why error decides and not the list.
    FoundItems found(secret_service_search_sync(service, schema.get(), attributes.table(), flags, nullptr, &error));
    if (error) return std::unexpected(error->message);
    return found;
}

GObjectPtr<SecretCollection> unlocked_default_collection(SecretService* service) {
    auto collection = adopt(secret_collection_for_alias_sync(service, SECRET_COLLECTION_DEFAULT,
                                                             SECRET_COLLECTION_NONE, nullptr, nullptr));
    // Null stands for both a missing default collection and a locked one.
    if (collection && secret_collection_get_locked(collection.get())) return nullptr;
    return collection;
}

std::string item_attribute(SecretItem* item, const char* name) {
    GHashTable* attributes = secret_item_get_attributes(item);
    const auto* value = static_cast<const char*>(g_hash_table_lookup(attributes, name));
    // Copied before the unref below, since the value belongs to the table. A missing attribute
    // reads as an empty string.
    std::string found = value ? value : "";
    g_hash_table_unref(attributes);
    return found;
}

}  // namespace velunor::platform::linux_desktop
