#include "app/run.h"

#include <cstdlib>
#include <iostream>

#include "app/actions.h"
#include "app/answer_notices.h"
#include "app/app_context.h"
#include "app/application_icon.h"
#include "app/build_config.h"
#include "app/command_table.h"
#include "app/hotkey.h"
#include "app/proxy_commands.h"
#include "app/service_commands.h"
#include "app/window_table.h"
#include "assets/asset_table.h"
#include "common/worker_pool.h"
#include "platform/facilities.h"
#include "service/session.h"

namespace velunor::app {

namespace {

// The page may load nothing but its own files; all service traffic goes through the shell,
// so an answer rendered in the page can never make the webview fetch a remote URL. The
// Markdown renderer's worker is one of those files.
constexpr const char* kContentSecurityPolicy =
    "default-src 'self'; script-src 'self'; worker-src 'self'; style-src 'self'; font-src 'self'; "
    "img-src 'self' data: blob:; connect-src 'none'; media-src 'none'; object-src 'none'; "
    "frame-src 'none'; base-uri 'none'; form-action 'none'";

std::optional<platform::Resource> resolve_asset(std::string_view path) {
    auto asset = assets::load(path);
    if (!asset) return std::nullopt;
    return platform::Resource{std::move(asset->content_type), std::move(asset->bytes)};
}

}  // namespace

int run(const RunOptions& options) {
    // Facilities that need no window system come first: the shell's pieces lean on them.
    auto stores = platform::make_store_registry(kIdentifier);
    auto credentials = platform::make_credential_store(kIdentifier);
    auto proxy_passwords = platform::make_proxy_passwords(kIdentifier);
    auto autostart = platform::make_autostart(kIdentifier, kProductName, kDescription);
    auto api = service::create_api_state(kDefaultBase);
    if (!api) {
        std::cerr << api.error() << std::endl;
        return 1;
    }
    WorkerPool workers(4);
    WorkerPool session_saves(1);

    // The desktop takes its callbacks when it is made, and the context that the callbacks need
    // holds the desktop: so the callbacks capture these two owners by reference before either is
    // set, and none of them runs before desktop->run(), when both are. The process leaves through
    // std::_Exit for the same knot: the network thread and the workers may still hold callbacks
    // into the context, the desktop and the service state, which no order of destructors could
    // outlive safely; whatever is worth keeping is written when it changes.
    std::unique_ptr<platform::Desktop> desktop;
    std::unique_ptr<AppContext> app;

    platform::DesktopOptions shell;
    shell.identifier = kIdentifier;
    shell.product_name = kProductName;
    shell.version = kVersion;
    shell.windows = window_table();
    shell.icon_png = std::string(application_icon_png());
    shell.content_security_policy = kContentSecurityPolicy;
    shell.automation = options.automation;
    shell.resolve_asset = resolve_asset;
    shell.on_invoke = [&app](platform::Invocation invocation) { dispatch_command(*app, invocation); };
    connect_ways_in(shell, desktop);
    shell.on_notice_opened = [&desktop](std::int64_t conversation) {
        open_noticed_conversation(*desktop, conversation);
    };
    DroppedFiles dropped;
    TransferStops stops;
    ProxySetting proxy;
    ProxyQuestions proxy_questions(proxy_question_effects(app));
    shell.on_files_dropped = [&dropped](const std::vector<std::string>& paths) { dropped.add(paths); };
    shell.launch_action = options.launch_action;
    shell.shortcut_description = "Mostrar ou esconder a pergunta rápida do Velunor";
    shell.setup = [&]() -> std::optional<std::string> {
        platform::remove_interrupted_saves(kIdentifier);
        apply_stored_proxy(*app);
        service::restore_session(**api, app->session_storage());
        ask_first_requests(*app);
        register_stored_hotkey(*app);
        return desktop->create_tray(tray_config(*desktop));
    };

    desktop = platform::Desktop::create(std::move(shell));
    app = std::make_unique<AppContext>(AppContext{**api, *stores, *credentials, workers,
                                                  session_saves, *desktop, dropped, *autostart, stops, proxy,
                                                  proxy_questions, *proxy_passwords});
    std::string error;
    const int status = desktop->run(error);
    if (!error.empty()) {
        std::cerr << "erro ao iniciar o Velunor Desktop: " << error << std::endl;
        return status == 0 ? 1 : status;
    }
    // A save asked for just before "Sair" still reaches the disk; then the process ends at once
    // (see above).
    session_saves.wait_idle();
    std::cout.flush();
    std::cerr.flush();
    std::_Exit(status);
}

}  // namespace velunor::app
