// JSON object files in the per-user application data directory, opened by name.
// Opening the same name twice in one process yields the same in-memory store; a missing,
// unreadable or unparsable file, or one past the size and depth limits of the program's own
// files, opens as an empty store. Stores are safe to use from any thread.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace velunor::platform {

class KeyValueStore {
public:
    virtual ~KeyValueStore() = default;
    virtual std::optional<nlohmann::json> get(std::string_view key) const = 0;
    virtual void set(std::string_view key, nlohmann::json value) = 0;
    virtual void erase(std::string_view key) = 0;
    // Writes the whole object to the file (atomically, owner-only). False on any failure.
    virtual bool save() = 0;
};

class StoreRegistry {
public:
    virtual ~StoreRegistry() = default;
    // Null only when the store cannot be opened at all (no data directory can be resolved).
    virtual std::shared_ptr<KeyValueStore> open(const std::string& name) = 0;
};

}  // namespace velunor::platform
