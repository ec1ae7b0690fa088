#include "platform/linux/json_file.h"

#include <fstream>
#include <string>

#include "common/json_limits.h"

namespace velunor::platform::linux_desktop {

nlohmann::json read_json_file(const std::filesystem::path& path) {
    const nlohmann::json absent(nlohmann::json::value_t::discarded);
    std::ifstream in(path, std::ios::binary);
    if (!in) return absent;
    // Read one byte past the cap, never the whole of a file that could be any size.
    std::string text(kMaxOwnJsonFileBytes + 1, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    if (in.bad()) return absent;
    text.resize(static_cast<std::size_t>(in.gcount()));
    if (text.size() > kMaxOwnJsonFileBytes || !json_nested_within(text)) return absent;
    return nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
}

}  // namespace velunor::platform::linux_desktop
