// A startup id claiming a time later than the X server's clock, on a real display: the window
// shown for it, and the user time GTK keeps for the whole display, end up no later than now,
// whether the id came as the launch request's token, as an activation's platform data (which
// GtkApplication hands to the display), or both, as a second start sends it.
#include <gtest/gtest.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <X11/Xlib.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

#include "platform/linux/windows/window_focus.h"

namespace velunor::platform::linux_desktop {
namespace {

void settle() {
    gdk_display_sync(gdk_display_get_default());
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
}

std::optional<unsigned long> cardinal(Display* x, Window window, const char* name) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    XGetWindowProperty(x, window, XInternAtom(x, name, False), 0, 1, False, AnyPropertyType, &type, &format, &count,
                       &after, &data);
    std::optional<unsigned long> value;
    if (data && format == 32 && count == 1) value = *reinterpret_cast<unsigned long*>(data);
    if (data) XFree(data);
    return value;
}

// The window's _NET_WM_USER_TIME: on the window it names in _NET_WM_USER_TIME_WINDOW, where GDK
// writes it for a window manager that reads it there, or else on the window itself.
std::optional<std::uint32_t> user_time_of(GtkWidget* widget) {
    Display* x = GDK_DISPLAY_XDISPLAY(gtk_widget_get_display(widget));
    const Window window = GDK_WINDOW_XID(gtk_widget_get_window(widget));
    std::optional<unsigned long> time;
    if (auto holder = cardinal(x, window, "_NET_WM_USER_TIME_WINDOW")) time = cardinal(x, *holder, "_NET_WM_USER_TIME");
    if (!time) time = cardinal(x, window, "_NET_WM_USER_TIME");
    if (!time) return std::nullopt;
    return static_cast<std::uint32_t>(*time);
}

bool later(std::uint32_t time, std::uint32_t than) { return static_cast<std::int32_t>(time - than) > 0; }

enum class Before { never_shown, shown_and_hidden, shown };

struct Case {
    const char* what;
    Before before;
    bool as_token;
    bool as_platform_data;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.what; }

class StartupTimeOnTheDisplay : public testing::TestWithParam<Case> {
protected:
    static void SetUpTestSuite() {
        // No accessibility bridge: nothing here needs one, and the registry that showing windows
        // starts through it outlives the test's desktop, holding its output open.
        g_setenv("NO_AT_BRIDGE", "1", TRUE);
        ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
        // A window of its own to read the server's clock with, so that the window under test
        // stays unrealized where a case needs it so.
        clock_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_widget_realize(clock_);
    }
    static std::uint32_t server_now() { return gdk_x11_get_server_time(gtk_widget_get_window(clock_)); }

    static inline GtkWidget* clock_ = nullptr;
};

TEST_P(StartupTimeOnTheDisplay, AClaimLaterThanNowReachesNeitherTheWindowNorTheDisplay) {
    const Case& c = GetParam();
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GdkDisplay* display = gtk_widget_get_display(window);
    // The display keeps no id, nor the time that comes with one, from an earlier case.
    gdk_x11_display_set_startup_notification_id(display, nullptr);
    const std::uint32_t start = server_now();
    if (c.before != Before::never_shown) {
        // Shown once after a real gesture, as the quick-ask window is between uses.
        gtk_widget_realize(window);
        gdk_x11_window_set_user_time(gtk_widget_get_window(window), start);
        gtk_widget_show(window);
        settle();
        if (c.before == Before::shown_and_hidden) gtk_widget_hide(window);
        settle();
    }
    // About seventeen minutes ahead of the server's clock.
    const std::string forged = "forged-" + std::string(c.what) + "_TIME" + std::to_string(start + 1000000);
    if (c.as_platform_data) gdk_x11_display_set_startup_notification_id(display, forged.c_str());
    present_window(GTK_WINDOW(window), Activation{.token = c.as_token ? forged : ""});
    settle();

    const std::uint32_t now = server_now();
    ASSERT_TRUE(gtk_widget_get_mapped(window));
    const std::optional<std::uint32_t> shown_with = user_time_of(window);
    ASSERT_TRUE(shown_with.has_value()) << "the window maps with no user time";
    EXPECT_FALSE(later(*shown_with, now)) << *shown_with << " is later than the server's " << now;
    const std::uint32_t display_time = gdk_x11_display_get_user_time(display);
    EXPECT_FALSE(later(display_time, now)) << display_time << " is later than the server's " << now;
    gtk_widget_destroy(window);
    settle();
}

INSTANTIATE_TEST_SUITE_P(
    Claims, StartupTimeOnTheDisplay,
    testing::Values(Case{"second-start-to-a-hidden-window", Before::shown_and_hidden, true, true},
                    Case{"second-start-to-a-new-window", Before::never_shown, true, true},
                    Case{"second-start-to-a-shown-window", Before::shown, true, true},
                    Case{"token-only", Before::shown_and_hidden, true, false},
                    Case{"platform-data-only", Before::shown_and_hidden, false, true}),
    [](const testing::TestParamInfo<Case>& info) {
        std::string name = info.param.what;
        for (char& ch : name) {
            if (ch == '-') ch = '_';
        }
        return name;
    });

}  // namespace
}  // namespace velunor::platform::linux_desktop
