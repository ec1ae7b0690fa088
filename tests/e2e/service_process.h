// The substitute service for end-to-end tests: started on a free loopback port, stopped at the end.
#pragma once

#include <string>
#include <sys/types.h>

namespace velunor::e2e {

struct ServiceOptions {
    int rate = 2000;         // tokens per second of streamed answers
    int port = 0;            // 0: a free one
    std::string state_file;  // empty: nothing survives a restart
};

class ServiceProcess {
public:
    // `rate`: tokens per second of streamed answers.
    explicit ServiceProcess(const std::string& binary, int rate = 2000);
    ServiceProcess(const std::string& binary, const ServiceOptions& options);
    ~ServiceProcess();
    const std::string& url() const { return url_; }
    int port() const;
    // Stops the service now, the way it stops on SIGTERM: streams in progress are cut.
    void stop();
    // Ends it the way a crash does (SIGKILL): connections drop, nothing is written on the way out.
    void kill();

private:
    void end(int signal);

    pid_t pid_ = -1;
    std::string url_;
};

}  // namespace velunor::e2e
