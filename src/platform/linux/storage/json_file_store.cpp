/*
 * Keeps each JSON file as an object in memory: reads and changes touch only that copy, and save
 * writes it out whole. The registry hands every caller of the same path one shared store, so they
 * see each other's changes and don't overwrite them with a stale copy.
 */
#include "platform/linux/storage/json_file_store.h"

#include "platform/linux/storage/app_dirs.h"
#include "platform/linux/storage/json_file.h"

namespace velunor::platform::linux_desktop {

namespace {

using Json = nlohmann::json;

class JsonFileStore : public KeyValueStore {
public:
    explicit JsonFileStore(std::filesystem::path path) : path_(std::move(path)) {
        Json parsed = read_json_file(path_);
        // A discarded result or a document that isn't an object leaves the store empty, and the
        // next save replaces that file.
        if (parsed.is_object()) object_ = std::move(parsed);
    }

    std::optional<Json> get(std::string_view key) const override {
        std::lock_guard lock(mutex_);
        auto it = object_.find(key);
        if (it == object_.end()) return std::nullopt;
        return *it;
    }

    void set(std::string_view key, Json value) override {
        std::lock_guard lock(mutex_);
        object_[std::string(key)] = std::move(value);
    }

    void erase(std::string_view key) override {
        std::lock_guard lock(mutex_);
        object_.erase(std::string(key));
    }

    bool save() override {
        std::string text;
        {
            std::lock_guard lock(mutex_);
            // Invalid UTF-8 in a string is written as the replacement character; the default
            // handler would throw. The lock ends before the slow disk write.
            text = object_.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
        }
        return write_private_file(path_, text);
    }

private:
    const std::filesystem::path path_;
    mutable std::mutex mutex_;
    Json object_ = Json::object();
};

}  // namespace

JsonFileStores::JsonFileStores(std::filesystem::path dir) : dir_(std::move(dir)) {}

std::shared_ptr<KeyValueStore> JsonFileStores::open(const std::string& name) {
    const std::filesystem::path path = dir_ / name;  // an absolute name replaces dir_
    std::lock_guard lock(mutex_);
    // A new path gets a null entry here, which the next line fills while the registry's lock is
    // still held.
    auto& store = open_[path];
    if (!store) store = std::make_shared<JsonFileStore>(path);
    return store;
}

}  // namespace velunor::platform::linux_desktop
