// The substitute service for end-to-end tests: started on a free loopback port, stopped at the end.
#pragma once

#include <string>
#include <sys/types.h>

namespace velunor::e2e {

class ServiceProcess {
public:
    explicit ServiceProcess(const std::string& binary);
    ~ServiceProcess();
    const std::string& url() const { return url_; }

private:
    pid_t pid_ = -1;
    std::string url_;
};

}  // namespace velunor::e2e
