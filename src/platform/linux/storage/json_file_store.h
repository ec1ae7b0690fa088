// The key-value store facility: JSON object files in the application data directory.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>

#include "platform/key_value_store.h"

namespace velunor::platform::linux_desktop {

class JsonFileStores : public StoreRegistry {
public:
    // Relative names resolve into `dir`.
    explicit JsonFileStores(std::filesystem::path dir);
    std::shared_ptr<KeyValueStore> open(const std::string& name) override;

private:
    std::filesystem::path dir_;
    std::mutex mutex_;
    std::map<std::filesystem::path, std::shared_ptr<KeyValueStore>> open_;
};

}  // namespace velunor::platform::linux_desktop
