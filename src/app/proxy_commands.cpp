#include "app/proxy_commands.h"

#include "app/hotkey.h"
#include "app/proxy_choice.h"
#include "platform/system_proxy.h"

namespace velunor::app {

namespace {

// "host:port" of a proxy URL, "" for none; the port curl takes when none is written.
std::string shown_proxy(std::string_view proxy) {
    if (proxy.empty()) return {};
    if (const auto scheme = proxy.find("://"); scheme != std::string_view::npos) proxy.remove_prefix(scheme + 3);
    proxy = proxy.substr(0, proxy.find_first_of("/?#"));
    if (const auto at = proxy.rfind('@'); at != std::string_view::npos) proxy.remove_prefix(at + 1);
    const auto bracket = proxy.rfind(']');
    const auto colon = proxy.rfind(':');
    const bool has_port = colon != std::string_view::npos && (bracket == std::string_view::npos || colon > bracket);
    return std::string(proxy) + (has_port ? "" : ":1080");
}

void find_proxy(ProxySetting& setting, const std::string& url, platform::SystemProxyAnswer answer) {
    const ProxyChoice choice = setting.get();
    switch (choice.mode) {
        case ProxyMode::none:
            return answer(std::string());
        case ProxyMode::manual:
            return answer(choice.address);
        case ProxyMode::system:
            return platform::find_system_proxy(url, std::move(answer));
    }
}

}  // namespace

void apply_stored_proxy(AppContext& app) {
    auto settings = app.stores.open(kSettingsFile);
    app.proxy.set(read_proxy_choice(settings ? settings->get("proxy") : std::nullopt));
    app.api.set_proxy_lookup([&setting = app.proxy](const std::string& url, platform::SystemProxyAnswer answer) {
        find_proxy(setting, url, std::move(answer));
    });
}

void decode(Arguments& a, SetProxyArgs& p) { a.required("mode", p.mode).optional("address", p.address); }

void get_proxy(AppContext& app, NoArgs, ReplyPtr reply) {
    const ProxyChoice choice = app.proxy.get();
    nlohmann::json shown = to_json(choice);
    if (!shown.contains("address")) shown["address"] = "";
    find_proxy(app.proxy, app.api.base(), [reply, shown](std::expected<std::string, std::string> proxy) mutable {
        shown["via"] = proxy ? nlohmann::json(shown_proxy(*proxy)) : nlohmann::json(nullptr);
        reply->resolve(shown);
    });
}

void set_proxy(AppContext& app, SetProxyArgs args, ReplyPtr reply) {
    ProxyChoice choice;
    if (args.mode == "none") {
        choice.mode = ProxyMode::none;
    } else if (args.mode == "manual") {
        auto address = check_proxy_address(args.address.value_or(""));
        if (!address) return reply->reject_message("Endereço de proxy inválido: " + address.error());
        choice = {ProxyMode::manual, std::move(*address)};
    } else if (args.mode != "system") {
        return reply->reject_message("modo de proxy desconhecido: " + args.mode);
    }
    // In force for this run even when the file cannot be written.
    app.proxy.set(choice);
    if (auto settings = app.stores.open(kSettingsFile)) {
        settings->set("proxy", to_json(choice));
        settings->save();
    }
    reply->resolve(nullptr);
}

}  // namespace velunor::app
