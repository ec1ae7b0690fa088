/*
 * Runs the service on a background thread of the test process and gives tests an HTTP client for
 * it. The constructor creates the service, binds it and only then starts the thread, so the port
 * is known as soon as the object exists. Each Api call opens a connection to that port, adds the
 * session cookie if there is one and turns the result into a plain Reply. Failed set-up throws,
 * while failed requests show up as status 0.
 */
#include "running_service.h"

#include <gtest/gtest.h>

namespace velunor::devservice::testing {
namespace {

// A request that got no answer becomes an empty Reply, so a test fails on comparing the status
// instead of dereferencing an empty result.
Reply to_reply(const httplib::Result& result) {
    Reply reply;
    if (!result) return reply;
    reply.status = result->status;
    reply.body = result->body;
    reply.headers = result->headers;
    return reply;
}

}  // namespace

Config test_config() {
    Config config;
    config.port = 0;
    config.rate = 0;
    config.samples = false;
    return config;
}

RunningService::RunningService(Config config) {
    auto created = DevService::create(std::move(config));
    if (!created) throw std::runtime_error(created.error());
    service_ = std::move(*created);
    // Binding happens in the caller's thread, so an error can be thrown from here. No thread is
    // running yet, and none is left unjoined.
    auto port = service_->bind();
    if (!port) throw std::runtime_error(port.error());
    port_ = *port;
    // The thread holds this, so the object must stay at its address; its members and declared
    // destructor already rule out copying and moving.
    thread_ = std::thread([this] { service_->serve(); });
    // Requests queue on the bound socket until the server accepts, so there is nothing to wait for.
}

RunningService::~RunningService() {
    // stop must come first, since join waits for serve to return. The service itself is destroyed
    // after the join.
    service_->stop();
    thread_.join();
}

// The false argument turns off exceptions, so a body that is not JSON yields the discarded value.
json Reply::json_body() const { return json::parse(body, nullptr, false); }

Api::Api(int port, std::string cookie) : port_(port), cookie_(std::move(cookie)) {}

Api Api::signed_in(int port) {
    Api anonymous(port);
    Reply login = anonymous.post("/auth/login", {{"email", "demo@velunor.com.br"}, {"password", "velunor-demo"}});
    EXPECT_EQ(login.status, 200) << login.body;
    std::string set_cookie;
    for (const auto& [name, value] : login.headers)
        if (name == "Set-Cookie" && value.starts_with("velunor_session=")) set_cookie = value;
    // Keeps only the name and value: "velunor_session=abc; Path=/" becomes "velunor_session=abc".
    // Without such a cookie the text is empty and the client stays anonymous.
    return Api(port, set_cookie.substr(0, set_cookie.find(';')));
}

httplib::Headers Api::headers() const {
    httplib::Headers h;
    // With no cookie the header is left out altogether, not sent empty.
    if (!cookie_.empty()) h.emplace("Cookie", cookie_);
    return h;
}

Reply Api::get(const std::string& path) {
    // A new client for each request means that no connection is shared; an Api is just a port and
    // a cookie and can be copied freely.
    httplib::Client client("127.0.0.1", port_);
    return to_reply(client.Get(path, headers()));
}

Reply Api::post(const std::string& path, const json& body) { return post_raw(path, body.dump(), "application/json"); }

Reply Api::post_raw(const std::string& path, const std::string& body, const std::string& content_type) {
    httplib::Client client("127.0.0.1", port_);
    return to_reply(client.Post(path, headers(), body, content_type));
}

Reply Api::post_empty(const std::string& path) {
    httplib::Client client("127.0.0.1", port_);
    return to_reply(client.Post(path, headers()));
}

Reply Api::put(const std::string& path, const json& body) {
    httplib::Client client("127.0.0.1", port_);
    return to_reply(client.Put(path, headers(), body.dump(), "application/json"));
}

Reply Api::patch(const std::string& path, const json& body) {
    httplib::Client client("127.0.0.1", port_);
    return to_reply(client.Patch(path, headers(), body.dump(), "application/json"));
}

Reply Api::del(const std::string& path) {
    httplib::Client client("127.0.0.1", port_);
    return to_reply(client.Delete(path, headers()));
}

Reply Api::upload(std::int64_t conversation_id, const std::string& file_name, const std::string& content,
                  const std::string& content_type) {
    httplib::Client client("127.0.0.1", port_);
    // The form field is named "file"; name and type are passed as given, so tests can pair a file
    // with a generic type.
    httplib::MultipartFormDataItems items{{"file", content, file_name, content_type}};
    return to_reply(client.Post("/app/conversations/" + std::to_string(conversation_id) + "/attachments", headers(),
                                items));
}

std::int64_t Api::new_conversation(const std::string& model) {
    Reply created = post("/app/conversations", {{"model", model}, {"title", nullptr}});
    EXPECT_EQ(created.status, 201) << created.body;
    return created.json_body().value("id", std::int64_t{-1});
}

// Splits at blank lines: "data: a", blank, "data: [DONE]", blank gives "a" and "[DONE]". Text
// after the last blank line is an unfinished event and is dropped, as are events that do not begin
// with "data: ".
std::vector<std::string> stream_payloads(const std::string& body) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (true) {
        auto end = body.find("\n\n", start);
        if (end == std::string::npos) break;
        std::string event = body.substr(start, end - start);
        if (event.starts_with("data: ")) out.push_back(event.substr(6));
        // Moves past both line breaks, so the next event starts at its first character.
        start = end + 2;
    }
    return out;
}

}  // namespace velunor::devservice::testing
