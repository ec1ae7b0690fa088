/*
 * Counts the live GLib sources by trying each id below that of a freshly attached probe, and sorts
 * them by function table and by name. When asked for, a signal source runs this count from the
 * main loop and appends the result to a file.
 */
#include "platform/linux/desktop/loop_report.h"

#include <glib-unix.h>
#include <glib.h>

#include <csignal>
#include <fstream>

#include <nlohmann/json.hpp>

namespace velunor::platform::linux_desktop {

namespace {

const char* kind_of(const GSource* source) {
    // A source's kind is told by the address of its function table, as GLib's built-in sources
    // share one table per kind.
    const GSourceFuncs* funcs = source->source_funcs;
    if (funcs == &g_timeout_funcs) return "timeout";
    if (funcs == &g_idle_funcs) return "idle";
    if (funcs == &g_unix_fd_source_funcs || funcs == &g_io_watch_funcs) return "fd";
    if (funcs == &g_unix_signal_funcs) return "signal";
    if (funcs == &g_child_watch_funcs) return "child";
    return "other";
}

}  // namespace

LoopSources count_loop_sources() {
    GMainContext* context = g_main_context_default();
    // GLib hands out source ids in order: every live source has an id below a new one's.
    GSource* probe = g_idle_source_new();
    const guint next = g_source_attach(probe, context);
    // The probe is destroyed before the count, so it does not count itself. If it got id 5, ids 1
    // to 4 are tried, and those already gone are skipped.
    g_source_destroy(probe);
    g_source_unref(probe);
    LoopSources sources;
    for (guint id = 1; id < next; ++id) {
        GSource* source = g_main_context_find_source_by_id(context, id);
        if (!source) continue;
        ++sources.kinds[kind_of(source)];
        if (const char* name = g_source_get_name(source)) ++sources.names[name];
    }
    return sources;
}

void report_loop_on_signal() {
    const char* file = g_getenv("VELUNOR_LOOP_REPORT");
    if (!file || !*file) return;
    // Static, because a lambda without captures must reach it long after this function has
    // returned.
    static std::string path;
    path = file;
    g_unix_signal_add(SIGUSR2, +[](gpointer) -> gboolean {
        const LoopSources sources = count_loop_sources();
        std::ofstream(path, std::ios::app) << nlohmann::json{{"kinds", sources.kinds}, {"names", sources.names}}.dump()
                                           << "\n";
        return G_SOURCE_CONTINUE;
    }, nullptr);
}

}  // namespace velunor::platform::linux_desktop
