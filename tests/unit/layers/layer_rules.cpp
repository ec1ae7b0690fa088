#include "layer_rules.h"

#include <algorithm>
#include <fstream>
#include <regex>
#include <string_view>

namespace velunor::layers {
namespace {

namespace fs = std::filesystem;

// A layer is a folder (ending in '/') or one file of the source root. `uses` names the layers
// (and single headers of other layers) its quoted includes may reach; `libraries` the outside
// libraries, of those in kLibraries, its angle-bracket includes may reach.
struct Layer {
    std::string_view path;
    std::vector<std::string_view> uses;
    std::vector<std::string_view> libraries;
};

const std::vector<Layer> kLayers = {
    {"main.cpp", {"app/"}, {}},
    {"app/", {"app/", "service/", "platform/", "assets/", "common/", "net/stop_switch.h"}, {}},
    {"service/", {"service/", "net/", "platform/local_file.h", "platform/credential_store.h",
                  "platform/key_value_store.h", "common/"}, {}},
    {"net/", {"net/", "common/"}, {"curl"}},
    {"platform/", {"platform/", "common/"}, {}},
    {"platform/linux/", {"platform/linux/", "platform/", "common/"}, {"gtk", "secret", "x11", "dbusmenu"}},
    {"assets/", {"assets/", "common/"}, {"brotli"}},
    {"common/", {"common/"}, {}},
};

// Outside libraries by the prefixes of their headers. Headers matching none (the standard
// library, POSIX, nlohmann/json) are open to every layer.
struct Library {
    std::string_view name;
    std::vector<std::string_view> prefixes;
};
const std::vector<Library> kLibraries = {
    {"gtk", {"gtk/", "gdk/", "gio/", "glib", "gobject/", "webkit2/", "jsc/"}},
    {"secret", {"libsecret/"}},
    {"x11", {"X11/"}},
    {"dbusmenu", {"libdbusmenu-glib/"}},
    {"curl", {"curl/"}},
    {"brotli", {"brotli/"}},
};

bool starts_with(std::string_view text, std::string_view prefix) { return text.starts_with(prefix); }

// The deepest layer holding `path`: platform/linux/x.h belongs to platform/linux/, not platform/.
const Layer* layer_of(std::string_view path) {
    const Layer* found = nullptr;
    for (const Layer& layer : kLayers) {
        bool holds = layer.path.ends_with('/') ? starts_with(path, layer.path) : path == layer.path;
        if (holds && (!found || layer.path.size() > found->path.size())) found = &layer;
    }
    return found;
}

std::string quoted_refusal(const Layer& from, std::string_view include) {
    const Layer* to = layer_of(include);
    if (!to) return "names no layer";
    for (std::string_view use : from.uses)
        if (use == include || use == to->path) return {};
    return std::string(from.path) + " may not use " + std::string(to->path);
}

std::string library_refusal(const Layer& from, std::string_view include) {
    for (const Library& library : kLibraries)
        for (std::string_view prefix : library.prefixes)
            if (starts_with(include, prefix)) {
                if (std::ranges::find(from.libraries, library.name) != from.libraries.end()) return {};
                return std::string(from.path) + " may not use the library " + std::string(library.name);
            }
    return {};
}

bool is_source(const fs::path& file) {
    std::string name = file.filename().string();
    for (std::string_view end : {".h", ".hpp", ".cpp", ".cc", ".in"})
        if (name.ends_with(end)) return true;
    return false;
}

}  // namespace

std::vector<Refusal> check_layers(const fs::path& source_root) {
    static const std::regex include_line(R"(^\s*#\s*include\s*([<"])([^">]+)[">])");
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(source_root))
        if (entry.is_regular_file() && is_source(entry.path())) files.push_back(entry.path());
    std::ranges::sort(files);

    std::vector<Refusal> refusals;
    for (const fs::path& file : files) {
        std::string name = fs::relative(file, source_root).generic_string();
        const Layer* layer = layer_of(name);
        if (!layer) {
            refusals.push_back({name, 0, "", "is in no layer"});
            continue;
        }
        std::ifstream in(file);
        std::string text;
        for (int line = 1; std::getline(in, text); ++line) {
            std::smatch match;
            if (!std::regex_search(text, match, include_line)) continue;
            std::string include = match[2];
            std::string reason = match[1] == "\"" ? quoted_refusal(*layer, include)
                                                  : library_refusal(*layer, include);
            if (!reason.empty()) refusals.push_back({name, line, include, reason});
        }
    }
    return refusals;
}

std::string describe(const Refusal& refusal) {
    if (refusal.include.empty()) return refusal.file + " " + refusal.reason;
    return refusal.file + ":" + std::to_string(refusal.line) + ": #include \"" + refusal.include + "\": " +
           refusal.reason;
}

}  // namespace velunor::layers
