#include "devservice/service.h"

#include <pthread.h>
#include <signal.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>

#include "devservice/routes.h"
#include "devservice/seed.h"
#include "devservice/strf.h"

namespace velunor::devservice {
namespace {

// Streams hold a thread each for as long as they last; this many can run side by side.
constexpr std::size_t kServerThreads = 24;
// Idle keep-alive connections hold a thread too, and delay a shutdown by up to this long.
constexpr time_t kKeepAliveSeconds = 1;
// Room for the multipart framing around the largest accepted file.
constexpr std::size_t kFramingAllowance = 1024 * 1024;

std::string text_for_status(int status, const httplib::Request& req, const Config& config) {
    switch (status) {
        case 400: return "Requisição inválida.";
        case 404: return strf("Nada encontrado em {} {}.", req.method, req.path);
        case 405: return "Método não permitido aqui.";
        case 413:
            return req.path.find("/attachments") != std::string::npos ? upload_limit_text(config.max_upload_bytes)
                                                                      : "Requisição grande demais.";
        default: return strf("Erro {}.", status);
    }
}

}  // namespace

std::expected<std::unique_ptr<DevService>, std::string> DevService::create(Config config) {
    State state;
    bool fresh = true;
    if (config.state_file) {
        auto loaded = load_state_file(*config.state_file);
        if (!loaded) return std::unexpected(loaded.error());
        if (*loaded) {
            state = std::move(**loaded);
            fresh = false;
        }
    }
    if (fresh) state = seed_state(now(), config.samples, config.long_conversation);
    std::unique_ptr<DevService> service(new DevService(std::move(config), std::move(state)));
    if (service->config_.state_file) {
        DevService* self = service.get();
        service->saver_ = std::make_unique<StateSaver>(*service->config_.state_file, [self] {
            // Copied under the lock, written out after it: requests wait for a copy, not for the text.
            State copy = self->store_.read([](const State& s) { return s; });
            return state_to_json(copy).dump(1, '\t');
        });
        service->store_.on_change([self] { self->saver_->changed(); });
        if (fresh) {
            // The file exists from the first start on, so a later start finds the same history.
            service->saver_->changed();
            if (auto saved = service->saver_->flush(); !saved) return std::unexpected(saved.error());
        }
    }
    return service;
}

DevService::DevService(Config config, State state)
    : config_(std::move(config)), store_(std::move(state)), context_{store_, config_, stopping_} {
    // A client that disconnects mid-stream must not take the process down with SIGPIPE.
    ::signal(SIGPIPE, SIG_IGN);
    server_.new_task_queue = [] { return new httplib::ThreadPool(kServerThreads); };
    server_.set_keep_alive_timeout(kKeepAliveSeconds);
    server_.set_read_timeout(10);
    server_.set_write_timeout(10);
    server_.set_tcp_nodelay(true);
    server_.set_payload_max_length(config_.max_upload_bytes + kFramingAllowance);
    // A client that announces a body too large and waits for "100 Continue" gets the 413 at once,
    // before it sends megabytes that would only be thrown away.
    server_.set_expect_100_continue_handler([this](const httplib::Request& req, httplib::Response& res) {
        auto length = req.get_header_value<std::uint64_t>("Content-Length");
        if (length <= config_.max_upload_bytes + kFramingAllowance) return 100;
        res.status = 413;  // the library answers with this response, through the error handler
        return 413;
    });
    // Failures the library answers by itself (no route, a body too large) get a "detail" too;
    // answers that already carry one are left alone.
    server_.set_error_handler(httplib::Server::HandlerWithResponse(
        [this](const httplib::Request& req, httplib::Response& res) {
            if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
            reply_json(res, res.status, json{{"detail", text_for_status(res.status, req, config_)}});
            return httplib::Server::HandlerResponse::Handled;
        }));
    server_.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr ep) {
        std::string what = "desconhecido";
        try {
            std::rethrow_exception(ep);
        } catch (const std::exception& e) {
            what = e.what();
        } catch (...) {
        }
        std::fprintf(stderr, "velunor-devservice: erro interno: %s\n", what.c_str());
        reply_json(res, 500, json{{"detail", "Erro interno do serviço de desenvolvimento."}});
    });
    if (config_.log_requests) {
        // One line per answered request; headers and bodies (cookies, keys, messages) stay out.
        server_.set_logger([](const httplib::Request& req, const httplib::Response& res) {
            std::string when = iso8601(now()).substr(11, 8);
            std::fprintf(stderr, "%s %s %s -> %d\n", when.c_str(), req.method.c_str(), req.path.c_str(), res.status);
        });
    }
    install_routes();
}

DevService::~DevService() {
    stop();
    saver_.reset();  // writes the state file one last time
}

void DevService::install_routes() {
    Router router(server_, context_);
    add_auth_routes(router);
    add_conversation_routes(router);
    add_message_routes(router);
    add_attachment_routes(router);
    add_account_routes(router);
    add_key_routes(router);
    add_model_api_routes(router);
}

std::expected<int, std::string> DevService::bind() {
    errno = 0;
    if (config_.port == 0) {
        int port = server_.bind_to_any_port(config_.host);
        if (port < 0)
            return std::unexpected(strf("não consegui escutar em {}: {}", config_.host, std::strerror(errno)));
        port_ = port;
    } else {
        if (!server_.bind_to_port(config_.host, config_.port))
            return std::unexpected(
                strf("não consegui escutar em {}:{}: {}", config_.host, config_.port,
                            errno ? std::strerror(errno) : "endereço indisponível"));
        port_ = config_.port;
    }
    return port_;
}

void DevService::serve() {
    serving_.store(true);
    if (!stopping_.load()) server_.listen_after_bind();
    served_.store(true);
}

void DevService::stop() {
    stopping_.store(true);
    // The server only notices a stop once it runs; one that comes first is repeated until it lands.
    while (serving_.load() && !served_.load()) {
        server_.stop();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

std::string DevService::base_url() const {
    bool v6 = config_.host.find(':') != std::string::npos;
    return strf("http://{}{}{}:{}", v6 ? "[" : "", config_.host, v6 ? "]" : "", port_);
}

std::expected<void, std::string> DevService::save() {
    if (!saver_) return {};
    return saver_->flush();
}

int run_until_signal(const Config& config) {
    // Blocked before any thread starts, so that only the waiter below ever receives them.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    auto service = DevService::create(config);
    if (!service) {
        std::fprintf(stderr, "velunor-devservice: erro: %s\n", service.error().c_str());
        return 1;
    }
    auto port = (*service)->bind();
    if (!port) {
        std::fprintf(stderr, "velunor-devservice: erro: %s\n", port.error().c_str());
        return 1;
    }
    std::string password = config.demo_password == kDefaultDemoPassword
                               ? strf("senha {}", kDefaultDemoPassword)
                               : strf("senha definida em {}", kPasswordVariable);
    std::printf("velunor-devservice ouvindo em %s — conta demo: demo@velunor.com.br, %s (primeiro acesso: "
                "novo@velunor.com.br)\n",
                (*service)->base_url().c_str(), password.c_str());
    std::fflush(stdout);

    std::atomic<bool> served{false};
    DevService& svc = **service;
    std::thread waiter([&] {
        const timespec slice{0, 200'000'000};
        while (!served.load())
            if (sigtimedwait(&signals, nullptr, &slice) > 0) svc.stop();
    });
    svc.serve();
    served.store(true);
    waiter.join();

    if (auto saved = svc.save(); !saved) {
        std::fprintf(stderr, "velunor-devservice: erro ao salvar o estado: %s\n", saved.error().c_str());
        return 1;
    }
    std::printf("velunor-devservice encerrado.\n");
    return 0;
}

}  // namespace velunor::devservice
