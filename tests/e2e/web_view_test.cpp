// The web views' own defences on real WebKit views in a private desktop: the context menu a
// page gets, the inspector switch, downloads, and the folders WebKit keeps its data in.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <sys/stat.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <filesystem>
#include <vector>

#include "platform/linux/webview/web_view.h"

namespace velunor::platform::linux_desktop {
namespace {

namespace fs = std::filesystem;

// Marks a separator in lists of stock actions. WebKit numbers its stock actions from zero upwards,
// so -1 can't be mistaken for one of them.
constexpr int kSeparator = -1;

// Keeps the permission bits and drops the file type. A path that can't be read gives 0, so a
// missing folder fails a comparison with 0700 instead of passing unnoticed.
unsigned mode_of(const fs::path& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 ? info.st_mode & 0777 : 0;
}

// Gives each test its own web context over folders in a directory named after the process id, so
// two runs at the same time don't share data. Views made through new_view() live until TearDown.
class WebViewDefences : public ::testing::Test {
protected:
    // gtk_init_check reports a missing display by returning false, where gtk_init would end the
    // whole process; the suite then fails with an ordinary assertion.
    static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)); }

    void SetUp() override {
        root_ = fs::temp_directory_path() / ("velunor-web-view-" + std::to_string(getpid()));
        fs::remove_all(root_);
        // Folders an older version left open to everyone.
        for (const auto& dir : {data_dir(), cache_dir()}) {
            // create_directories takes its mode from the umask, so the explicit chmod makes 0755
            // the starting point on every machine. The folders must be this open before the
            // context is created, or the owner-only test would not show that anything tightened
            // them.
            fs::create_directories(dir);
            chmod(dir.c_str(), 0755);
        }
        context_ = create_web_context({.data_dir = data_dir(), .cache_dir = cache_dir()});
    }

    void TearDown() override {
        // The environment belongs to the process, not to the test: without this, a later test in
        // the same run would start with the inspector switched on.
        g_unsetenv("VELUNOR_INSPECTOR");
        // The order matters: the views are let go before the context they were created from, and
        // the folders are deleted only after both.
        views_.clear();
        context_.reset();
        fs::remove_all(root_);
    }

    fs::path data_dir() const { return root_ / "data" / "webview"; }
    fs::path cache_dir() const { return root_ / "cache" / "webview"; }

    WebKitWebView* new_view() {
        WebKitWebView* view = create_web_view(context_.get(), nullptr,
                                              {.window_label = "main", .window_key = "k", .message_handler = "velunor"});
        // A new widget starts with a floating reference; sinking it makes that reference a real
        // one for views_ to hold. The raw pointer handed to the test therefore stays valid until
        // TearDown and must not be unreferenced there.
        views_.push_back(adopt(WEBKIT_WEB_VIEW(g_object_ref_sink(view))));
        return view;
    }

    // The stock actions left after the view's context-menu handler ran over a menu holding
    // `actions` (kSeparator for a separator).
    static std::vector<int> menu_after(WebKitWebView* view, const std::vector<int>& actions) {
        WebKitContextMenu* menu = webkit_context_menu_new();
        for (int action : actions) {
            webkit_context_menu_append(menu, action == kSeparator ? webkit_context_menu_item_new_separator()
                                                                  : webkit_context_menu_item_new_from_stock_action(
                                                                        static_cast<WebKitContextMenuAction>(action)));
        }
        gboolean suppressed = FALSE;
        // Emitting the signal by hand needs no pointer click, but the handler then gets null for
        // both the event and the hit test result. It edits `menu` in place, which is why the
        // entries are read back from the same object.
        g_signal_emit_by_name(view, "context-menu", menu, nullptr, nullptr, &suppressed);
        std::vector<int> left;
        // The list still belongs to the menu, so it is walked before the menu is released and is
        // not freed here.
        for (GList* item = webkit_context_menu_get_items(menu); item; item = item->next) {
            auto* entry = static_cast<WebKitContextMenuItem*>(item->data);
            left.push_back(webkit_context_menu_item_is_separator(entry) ? kSeparator
                                                                        : webkit_context_menu_item_get_stock_action(entry));
        }
        g_object_unref(menu);
        return left;
    }

    fs::path root_;
    GObjectPtr<WebKitWebContext> context_;
    std::vector<GObjectPtr<WebKitWebView>> views_;
};

// A link's menu offered to open it past the navigation lock, or to download it into HOME
// without asking; the image, navigation and inspector entries likewise.
const std::vector<int> kLinkMenu = {
    WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK,
    WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW,
    WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK,
    WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD,
    kSeparator,
    WEBKIT_CONTEXT_MENU_ACTION_OPEN_IMAGE_IN_NEW_WINDOW,
    WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_IMAGE_TO_DISK,
    kSeparator,
    WEBKIT_CONTEXT_MENU_ACTION_GO_BACK,
    WEBKIT_CONTEXT_MENU_ACTION_RELOAD,
    kSeparator,
    WEBKIT_CONTEXT_MENU_ACTION_CUT,
    WEBKIT_CONTEXT_MENU_ACTION_COPY,
    WEBKIT_CONTEXT_MENU_ACTION_PASTE,
    WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL,
    kSeparator,
    WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT,
};

// Of the 17 entries in kLinkMenu, six are left. The four separators shrink to one: those around
// the emptied image and navigation groups merge into the one before Cut, and the last goes with
// the inspector entry it led to.
TEST_F(WebViewDefences, TheContextMenuKeepsOnlyEditingAndCopyingALinkAndThereIsNoInspector) {
    WebKitWebView* view = new_view();
    EXPECT_EQ(menu_after(view, kLinkMenu),
              (std::vector<int>{WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD, kSeparator,
                                WEBKIT_CONTEXT_MENU_ACTION_CUT, WEBKIT_CONTEXT_MENU_ACTION_COPY,
                                WEBKIT_CONTEXT_MENU_ACTION_PASTE, WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL}));
    EXPECT_FALSE(webkit_settings_get_enable_developer_extras(webkit_web_view_get_settings(view)));
}

// The counterpart of the test above: the variable is set before the view is created, and the same
// setting and menu entry that had to be missing there must now be present.
TEST_F(WebViewDefences, TheInspectorIsThereWhenAskedFor) {
    g_setenv("VELUNOR_INSPECTOR", "1", TRUE);
    WebKitWebView* view = new_view();
    EXPECT_TRUE(webkit_settings_get_enable_developer_extras(webkit_web_view_get_settings(view)));
    EXPECT_EQ(menu_after(view, {WEBKIT_CONTEXT_MENU_ACTION_COPY, WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT}),
              (std::vector<int>{WEBKIT_CONTEXT_MENU_ACTION_COPY, WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT}));
}

TEST_F(WebViewDefences, ADownloadIsCancelledBeforeAnythingIsSaved) {
    WebKitWebView* view = new_view();
    struct Outcome {
        bool ended = false;
        bool cancelled = false;
        std::string destination;
    } outcome;
    // A data: address carries its own content, so the download needs no network or server.
    WebKitDownload* download = webkit_web_view_download_uri(view, "data:text/plain,segredo");
    // WebKit emits "failed" before "finished" when a download doesn't succeed, so `cancelled` is
    // settled by the time `ended` stops the loop below. Matching the exact error code keeps any
    // other failure from passing as a cancellation.
    g_signal_connect(download, "failed", G_CALLBACK(+[](WebKitDownload*, GError* error, Outcome* out) {
                         out->cancelled = g_error_matches(error, WEBKIT_DOWNLOAD_ERROR,
                                                          WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER);
                     }),
                     &outcome);
    g_signal_connect(download, "finished", G_CALLBACK(+[](WebKitDownload* d, Outcome* out) {
                         out->ended = true;
                         if (const char* to = webkit_download_get_destination(d)) out->destination = to;
                     }),
                     &outcome);
    // The signals arrive only while the main context is run. Up to 500 rounds of 10 ms give the
    // download about five seconds, and a download that never ends fails the test instead of
    // hanging it.
    for (int i = 0; i < 500 && !outcome.ended; ++i) {
        g_main_context_iteration(nullptr, FALSE);
        g_usleep(10000);
    }
    EXPECT_TRUE(outcome.ended);
    EXPECT_TRUE(outcome.cancelled) << "saved to " << outcome.destination;
    // An empty destination means no place was ever chosen, so there is no file to look for.
    // Otherwise the destination is a URI and has to become a path before the disk is checked.
    if (!outcome.destination.empty()) {
        g_autofree char* path = g_filename_from_uri(outcome.destination.c_str(), nullptr, nullptr);
        EXPECT_FALSE(path && fs::exists(path)) << path;
    }
    g_object_unref(download);
}

// WebKit makes its own folders 0755 and its HSTS file 0644: they sit inside folders of ours.
TEST_F(WebViewDefences, WebKitsDataAndCacheFoldersAreOwnerOnly) {
    EXPECT_EQ(mode_of(data_dir()), 0700u);
    EXPECT_EQ(mode_of(cache_dir()), 0700u);
}

}  // namespace
}  // namespace velunor::platform::linux_desktop
