// Peak memory of uploading one large file as an attachment, through the program's own service
// client and HTTP engine, against a running substitute service. Prints the process's resident
// memory before the upload and its peak during it, and the peak above that idle figure as a
// fraction of the file's size.
//
//   upload_memory_bench BASE COOKIE CONVERSATION_ID FILE
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <string>
#include <sys/stat.h>

#include "common/worker_pool.h"
#include "service/api_state.h"
#include "service/upload.h"

namespace {

long status_kb(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(field) + ":";
    while (std::getline(status, line)) {
        if (line.rfind(prefix, 0) == 0) return std::strtol(line.c_str() + prefix.size(), nullptr, 10);
    }
    return 0;
}

// Sets the peak figure (VmHWM) back to the current resident size.
void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s BASE COOKIE CONVERSATION_ID FILE\n", argv[0]);
        return 2;
    }
    struct stat file{};
    if (stat(argv[4], &file) != 0) {
        std::perror(argv[4]);
        return 1;
    }
    auto state = velunor::service::create_api_state(argv[1]);
    if (!state) {
        std::fprintf(stderr, "%s\n", state.error().c_str());
        return 1;
    }
    (*state)->set_cookie(std::string(argv[2]));
    velunor::WorkerPool workers(2);

    const long idle_kb = status_kb("VmRSS");
    reset_peak();
    std::promise<velunor::service::Result> finished;
    velunor::service::upload_attachment(**state, workers, std::atoll(argv[3]), argv[4],
                                        [&](velunor::service::Result result) { finished.set_value(std::move(result)); });
    const auto result = finished.get_future().get();
    const long peak_kb = status_kb("VmHWM");
    if (!result) {
        std::fprintf(stderr, "upload failed: %s\n", result.error().message.c_str());
        return 1;
    }
    const double file_mb = static_cast<double>(file.st_size) / (1 << 20);
    const double above_mb = static_cast<double>(peak_kb - idle_kb) / 1024;
    std::printf("upload of %.0f MB: idle %.1f MB, peak %.1f MB, peak above idle %.1f MB = %.2fx the file size\n",
                file_mb, idle_kb / 1024.0, peak_kb / 1024.0, above_mb, above_mb / file_mb);
    return 0;
}
