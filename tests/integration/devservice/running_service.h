// The substitute service running in this process on a free loopback port, and a small client
// that speaks to it over real HTTP, signed in or not.
#pragma once

#include <memory>
#include <string>
#include <thread>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "devservice/config.h"
#include "devservice/service.h"

namespace velunor::devservice::testing {

using nlohmann::json;

// Port 0, no pause between streamed pieces, no sample conversations, no state file.
Config test_config();

class RunningService {
public:
    explicit RunningService(Config config = test_config());
    ~RunningService();  // stops the service and waits for its threads

    int port() const { return port_; }
    DevService& service() { return *service_; }

private:
    std::unique_ptr<DevService> service_;
    std::thread thread_;
    int port_ = 0;
};

struct Reply {
    int status = 0;  // 0 when the request failed before an answer
    std::string body;
    httplib::Headers headers;
    json json_body() const;  // discarded value when the body is not JSON
};

class Api {
public:
    explicit Api(int port, std::string cookie = {});
    // Signs in as the demo account; fails the test when that does not work.
    static Api signed_in(int port);

    Reply get(const std::string& path);
    Reply post(const std::string& path, const json& body);
    Reply post_raw(const std::string& path, const std::string& body, const std::string& content_type);
    Reply post_empty(const std::string& path);
    Reply put(const std::string& path, const json& body);
    Reply patch(const std::string& path, const json& body);
    Reply del(const std::string& path);
    Reply upload(std::int64_t conversation_id, const std::string& file_name, const std::string& content,
                 const std::string& content_type);

    // Creates a conversation with the model and gives its id.
    std::int64_t new_conversation(const std::string& model);

    const std::string& cookie() const { return cookie_; }
    httplib::Headers headers() const;

private:
    int port_;
    std::string cookie_;
};

// The "data:" payloads of an event stream, in order, [DONE] included.
std::vector<std::string> stream_payloads(const std::string& body);

}  // namespace velunor::devservice::testing
