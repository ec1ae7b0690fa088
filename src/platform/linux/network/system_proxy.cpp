#include "platform/system_proxy.h"

#include <gio/gio.h>

#include <array>
#include <string_view>

namespace velunor::platform {

namespace {

// As long as the program waits to reach the service: a configuration script that never
// answers fails the request instead of holding it.
constexpr guint kLookupLimitSeconds = 30;

struct Lookup {
    SystemProxyAnswer answer;
    GCancellable* cancellable = nullptr;
    guint timer = 0;
    bool answered = false;

    void reply(std::expected<std::string, std::string> result) {
        if (answered) return;
        answered = true;
        answer(std::move(result));
    }
};

// The first proxy libcurl can use, in the resolver's order of preference.
std::expected<std::string, std::string> usable(gchar** proxies) {
    static constexpr std::array<std::string_view, 7> kSchemes{"http://",   "https://",  "socks4://", "socks4a://",
                                                              "socks5://", "socks5h://", "socks://"};
    std::string first;
    for (gchar** at = proxies; at && *at; ++at) {
        const std::string_view proxy(*at);
        if (proxy == "direct://") return std::string();
        if (first.empty()) first = proxy;
        for (std::string_view scheme : kSchemes) {
            if (!proxy.starts_with(scheme)) continue;
            // GLib's "socks" is version 5.
            if (scheme == "socks://") return "socks5://" + std::string(proxy.substr(scheme.size()));
            return std::string(proxy);
        }
    }
    return std::unexpected("o proxy do sistema não é suportado: " + (first.empty() ? "nenhum" : first));
}

void on_found(GObject* source, GAsyncResult* result, gpointer data) {
    auto* lookup = static_cast<Lookup*>(data);
    GError* error = nullptr;
    gchar** proxies = g_proxy_resolver_lookup_finish(G_PROXY_RESOLVER(source), result, &error);
    if (lookup->timer != 0) g_source_remove(lookup->timer);
    if (proxies) {
        lookup->reply(usable(proxies));
        g_strfreev(proxies);
    } else {
        lookup->reply(std::unexpected("não consegui ler o proxy do sistema: " +
                                      std::string(error ? error->message : "erro desconhecido")));
    }
    if (error) g_error_free(error);
    g_object_unref(lookup->cancellable);
    delete lookup;
}

gboolean on_too_long(gpointer data) {
    auto* lookup = static_cast<Lookup*>(data);
    lookup->timer = 0;
    lookup->reply(std::unexpected(std::string("o proxy do sistema não respondeu a tempo")));
    g_cancellable_cancel(lookup->cancellable);
    return G_SOURCE_REMOVE;
}

// Runs on the main loop, where the lookup's answer and its timer both land.
gboolean start_lookup(gpointer data) {
    auto* lookup = static_cast<Lookup*>(data);
    auto* url = static_cast<char*>(g_object_get_data(G_OBJECT(lookup->cancellable), "url"));
    lookup->timer = g_timeout_add_seconds(kLookupLimitSeconds, on_too_long, lookup);
    g_proxy_resolver_lookup_async(g_proxy_resolver_get_default(), url, lookup->cancellable, on_found, lookup);
    return G_SOURCE_REMOVE;
}

}  // namespace

void find_system_proxy(const std::string& url, SystemProxyAnswer answer) {
    auto* lookup = new Lookup{std::move(answer), g_cancellable_new()};
    g_object_set_data_full(G_OBJECT(lookup->cancellable), "url", g_strdup(url.c_str()), g_free);
    // Callers run on any thread; the lookup starts on the main loop so that its answer, its timer
    // and the end of both are one thread's.
    g_main_context_invoke(nullptr, start_lookup, lookup);
}

}  // namespace velunor::platform
