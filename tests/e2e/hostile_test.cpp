// The real program against what a hostile page, service or network can send it: each attack
// is refused or fails alone, and the program survives and keeps answering both windows.
#include <gtest/gtest.h>
#include <httplib.h>
#include <zlib.h>

#include <chrono>
#include <thread>

#include "webdriver.h"

namespace velunor::e2e {
namespace {

std::string program() { return VELUNOR_BINARY; }

std::string gzip(const std::string& text) {
    z_stream stream{};
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&stream, text.size()) + 32, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    stream.avail_in = static_cast<uInt>(text.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// A service on loopback that answers with a compressed bomb, an event that never ends and,
// for the control, one small answer.
class HostileService {
public:
    HostileService() : bomb_(gzip(std::string(65u * 1024 * 1024, ' '))) {
        server_.Get("/bomb", [this](const httplib::Request&, httplib::Response& response) {
            response.set_header("Content-Encoding", "gzip");
            response.set_content(bomb_, "application/json");
        });
        server_.Post(R"(/app/conversations/(\d+)/messages)", [](const httplib::Request&, httplib::Response& response) {
            response.set_chunked_content_provider("text/event-stream", [](std::size_t, httplib::DataSink& sink) {
                const std::string line = "data: " + std::string(1 << 20, 'x');
                for (int i = 0; i < 10 && sink.is_writable(); ++i) sink.write(line.data(), line.size());
                sink.done();
                return true;
            });
        });
        server_.Get("/ok", [](const httplib::Request&, httplib::Response& response) {
            response.set_content(R"({"ok":true})", "application/json");
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ~HostileService() {
        server_.stop();
        thread_.join();
    }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }

private:
    std::string bomb_;
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
};

class Hostile : public testing::Test {
protected:
    void SetUp() override { driver_.start_program(program()); }

    // Both pages still reach the shell and the shell still answers.
    void expect_alive() {
        for (const char* label : {"main", "quickask"}) {
            SCOPED_TRACE(label);
            driver_.switch_to_label(label);
            const Json status = driver_.invoke("session_status");
            EXPECT_EQ(status["ok"], true) << status;
        }
    }

    // Posts a hand-made message straight to the bridge, past the runtime.
    Json post_raw(const std::string& script_building_text) {
        return driver_.execute_async(R"(
            const done = arguments[arguments.length - 1];
            const text = )" + script_building_text + R"(;
            window.webkit.messageHandlers.velunor.postMessage(text).then(
                (answer) => done(answer), (error) => done({thrown: String(error)}));)");
    }

    WebDriver driver_;
};

// A message nested 100,000 deep overflowed the stack of the thread that wrote it out again and
// took both windows, the tray and running streams down with it.
TEST_F(Hostile, ADeeplyNestedOrHugeBridgeMessageIsRefusedAndTheProgramLivesOn) {
    driver_.switch_to_label("quickask");
    const std::string deep = "'['.repeat(100000) + ']'.repeat(100000)";
    const Json in_body = post_raw(R"('{"cmd":"api_post","args":{"path":"/x","body":' + )" + deep + " + '}}'");
    EXPECT_EQ(in_body["ok"], false) << in_body;
    EXPECT_EQ(in_body["error"], "mensagem da página aninhada demais (mais de 128 níveis)");
    const Json in_event = post_raw(
        R"('{"cmd":"plugin:event|emit_to","args":{"target":"main","event":"x","payload":' + )" + deep + " + '}}'");
    EXPECT_EQ(in_event["error"], "mensagem da página aninhada demais (mais de 128 níveis)") << in_event;
    const Json huge = post_raw(R"('{"cmd":"api_post","args":{"path":"' + 'x'.repeat(9 * 1024 * 1024) + '"}}')");
    EXPECT_EQ(huge["error"], "mensagem da página grande demais (mais de 8 MiB)") << huge;
    expect_alive();
}

// A 0.5 MB gzip bomb took the shell to 2.9 GB and a stream line without end grew without
// bound; now each fails alone with the limit named.
TEST_F(Hostile, AnOversizedAnswerFailsThatRequestAloneAndTheProgramLivesOn) {
    HostileService service;
    driver_.switch_to_label("main");
    ASSERT_EQ(driver_.invoke("set_base", {{"base", service.base()}})["ok"], true);

    const Json bomb = driver_.invoke("api_get", {{"path", "/bomb"}});
    EXPECT_EQ(bomb["ok"], false) << bomb;
    EXPECT_EQ(bomb["error"]["message"],
              "Falha de conexão: resposta maior que o limite de 64 MiB (" + service.base() + "/bomb)");

    const Json stream = driver_.execute_async(R"(
        const done = arguments[arguments.length - 1];
        const channel = new window.__VELUNOR__.Channel(() => {});
        window.__VELUNOR__.invoke('chat_stream', {conversationId: 1, content: 'oi', onEvent: channel})
            .then((value) => done({ok: true, value}), (error) => done({ok: false, error}));)");
    EXPECT_EQ(stream["ok"], false) << stream;
    EXPECT_EQ(stream["error"]["message"], "Falha de conexão: evento da resposta maior que o limite de 8 MiB (" +
                                              service.base() + "/app/conversations/1/messages)");

    EXPECT_EQ(driver_.invoke("api_get", {{"path", "/ok"}}), Json({{"ok", true}, {"value", {{"ok", true}}}}));
    expect_alive();
}

}  // namespace
}  // namespace velunor::e2e
