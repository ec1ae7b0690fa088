// The substitute service for end-to-end tests: started on a free loopback port, stopped at the end.
#pragma once

#include <string>
#include <vector>

#include <sys/types.h>

namespace velunor::e2e {

class ServiceProcess {
public:
    // `rate`: tokens per second of streamed answers; `state`: a state file to start from and
    // write back to when the service stops (none: the service's own samples, in memory);
    // `options`: more of the service's options.
    explicit ServiceProcess(const std::string& binary, int rate = 2000, const std::string& state = {},
                            std::vector<std::string> options = {});
    ~ServiceProcess();
    const std::string& url() const { return url_; }
    // Stops the service now, the way it stops on SIGTERM: streams in progress are cut.
    void stop();
    // Starts it again after stop(), on the same address with the same options (with a state
    // file, the sessions survive).
    // Ends it the way a crash does (SIGKILL): connections drop, nothing is written on the way out.
    void kill();
    // Starts it again after stop() or kill(), on the same address with the same options (with a
    // state file, the sessions survive).
    void restart();

private:
    void start(const std::string& listen);
    void end(int signal);

    std::string binary_;
    std::vector<std::string> arguments_;
    pid_t pid_ = -1;
    std::string url_;
};

}  // namespace velunor::e2e
