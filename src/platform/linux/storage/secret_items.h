// What the program's keyring stores share: the Secret Service, the searches of one schema's items
// and the default collection items are made in. A locked item or collection is never unlocked
// from here: unlocking could put up a password prompt that blocks the caller.
#pragma once

#include <libsecret/secret.h>

#include <expected>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

#include "platform/linux/glib_owner.h"

namespace velunor::platform::linux_desktop {

// A schema of string attributes; the names passed in must outlive it.
class ItemSchema {
public:
    ItemSchema(std::string name, std::initializer_list<const char*> attributes);
    ItemSchema(const ItemSchema&) = delete;
    ItemSchema& operator=(const ItemSchema&) = delete;

    const SecretSchema* get() const { return &schema_; }

private:
    std::string name_;
    SecretSchema schema_{};
};

// Attribute values to search or make items by; the names and values passed in must outlive it.
class ItemAttributes {
public:
    ItemAttributes();
    ~ItemAttributes();
    ItemAttributes(const ItemAttributes&) = delete;
    ItemAttributes& operator=(const ItemAttributes&) = delete;

    ItemAttributes& with(const char* name, const std::string& value);
    GHashTable* table() const { return table_; }

private:
    GHashTable* table_;
};

// The items a search found, locked ones included.
class FoundItems {
public:
    FoundItems() = default;
    explicit FoundItems(GList* items) : items_(items) {}
    ~FoundItems();
    FoundItems(FoundItems&& other) noexcept : items_(std::exchange(other.items_, nullptr)) {}
    FoundItems& operator=(FoundItems&&) = delete;
    FoundItems(const FoundItems&) = delete;

    // Hands each unlocked item to `visit` with its secret's text (searched with its secrets) until
    // `visit` returns false; says whether a locked item was passed over.
    bool each_unlocked(const std::function<bool(SecretItem*, std::string_view secret)>& visit) const;
    // Deletes every item; false when one was locked or would not go.
    bool delete_all() const;

private:
    GList* items_ = nullptr;
};

// The session's Secret Service, or why there is none.
std::expected<GObjectPtr<SecretService>, std::string> connect_secret_service();

// The items of `schema` matching `attributes`, every one, with their secrets when `with_secrets`.
std::expected<FoundItems, std::string> search_items(SecretService* service, const ItemSchema& schema,
                                                    const ItemAttributes& attributes, bool with_secrets);

// The keyring's default collection when it is unlocked, else null.
GObjectPtr<SecretCollection> unlocked_default_collection(SecretService* service);

// The value of an item's attribute, empty when it has none.
std::string item_attribute(SecretItem* item, const char* name);

}  // namespace velunor::platform::linux_desktop
