// The shell's include rules: a planted tree shows each kind of break refused by file and include,
// and the real source tree keeps to the rules.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "layer_rules.h"

namespace velunor::layers {
namespace {

namespace fs = std::filesystem;

class PlantedTree {
public:
    PlantedTree() : root_(fs::temp_directory_path() / ("velunor-layers-" + std::to_string(::getpid()))) {
        fs::remove_all(root_);
    }
    ~PlantedTree() { fs::remove_all(root_); }

    void plant(const std::string& file, const std::string& text) {
        fs::create_directories((root_ / file).parent_path());
        std::ofstream(root_ / file) << text;
    }
    const fs::path& root() const { return root_; }

private:
    fs::path root_;
};

struct Case {
    const char* what;
    const char* file;
    const char* include_line;
    const char* include;  // empty: accepted
};

TEST(Layers, RefusesAnIncludeAgainstTheTableNamingTheFileAndTheInclude) {
    const std::vector<Case> cases = {
        {"the service reaching up into the shell", "service/a.cpp", "#include \"app/run.h\"", "app/run.h"},
        {"the shell reaching the Linux backend", "app/a.cpp", "#include \"platform/linux/webview/web_view.h\"",
         "platform/linux/webview/web_view.h"},
        {"the shell reaching the HTTP engine past its stop switch", "app/b.h", "#  include \"net/http_client.h\"",
         "net/http_client.h"},
        {"the service reaching an interface it does not use", "service/b.h", "#include \"platform/desktop.h\"",
         "platform/desktop.h"},
        {"an interface reaching the service", "platform/a.h", "#include \"service/session.h\"", "service/session.h"},
        {"the helpers reaching the HTTP engine", "common/a.h", "#include \"net/origin.h\"", "net/origin.h"},
        {"GTK outside the backend", "app/c.cpp", "#include <gtk/gtk.h>", "gtk/gtk.h"},
        {"GLib outside the backend", "platform/b.cpp", "#include <glib-object.h>", "glib-object.h"},
        {"WebKit outside the backend", "service/c.cpp", "#include <webkit2/webkit2.h>", "webkit2/webkit2.h"},
        {"libcurl outside the HTTP engine", "service/d.cpp", "#include <curl/curl.h>", "curl/curl.h"},
        {"the program's entry reaching the service", "main.cpp", "#include \"service/auth.h\"", "service/auth.h"},
        {"a folder that is no layer", "tools/a.cpp", "#include \"common/ascii.h\"", ""},
        {"the shell using its stop switch", "app/d.h", "#include \"net/stop_switch.h\"", ""},
        {"the shell using an interface", "app/e.h", "#include \"platform/window_fit.h\"", ""},
        {"the backend using GTK, X11 and an interface", "platform/linux/a.cpp",
         "#include <gtk/gtk.h>\n#include <X11/Xlib.h>\n#include \"platform/desktop.h\"", ""},
        {"anyone using the standard library and JSON", "common/b.h", "#include <vector>\n#include <nlohmann/json.hpp>",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PlantedTree tree;
        tree.plant(c.file, std::string("// planted\n") + c.include_line + "\n");
        std::vector<Refusal> refusals = check_layers(tree.root());
        bool is_no_layer = std::string(c.file).starts_with("tools/");
        if (is_no_layer) {
            ASSERT_EQ(refusals.size(), 1u);
            EXPECT_EQ(refusals[0].file, c.file);
            EXPECT_NE(describe(refusals[0]).find("no layer"), std::string::npos);
        } else if (*c.include) {
            ASSERT_EQ(refusals.size(), 1u);
            EXPECT_EQ(refusals[0].file, c.file);
            EXPECT_EQ(refusals[0].line, 2);
            EXPECT_EQ(refusals[0].include, c.include);
            EXPECT_NE(describe(refusals[0]).find(std::string(c.file) + ":2: #include \"" + c.include + "\""),
                      std::string::npos);
        } else {
            EXPECT_TRUE(refusals.empty()) << describe(refusals.at(0));
        }
    }
}

TEST(Layers, TheShellsSourcesKeepToTheTable) {
    std::vector<Refusal> refusals = check_layers(VELUNOR_SOURCE_ROOT);
    std::string all;
    for (const Refusal& refusal : refusals) all += describe(refusal) + "\n";
    EXPECT_TRUE(refusals.empty()) << all;
}

}  // namespace
}  // namespace velunor::layers
