#include "app/proxy_commands.h"

#include "app/hotkey.h"
#include "app/proxy_choice.h"
#include "common/proxy_address.h"
#include "platform/system_proxy.h"

namespace velunor::app {

namespace {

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
        shown["via"] = !proxy ? nlohmann::json(nullptr) : proxy->empty() ? nlohmann::json("") : nlohmann::json(proxy_host_port(*proxy));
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
