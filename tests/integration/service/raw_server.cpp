/*
 * Serves scripted answers over a plain loopback socket, for tests that must decide exactly which
 * bytes are sent and where an answer breaks off. The constructor listens and starts one thread;
 * serve takes one connection at a time, reads a request, stores it under the mutex and hands it to
 * the script together with the connection. When the script returns the connection is closed, so
 * each one carries a single request. The destructor ends the loop and joins the thread before it
 * closes the listener.
 */
#include "raw_server.h"

#include <cstring>
#include <stdexcept>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace velunor::testing {

namespace {

bool same_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // tolower is undefined for negative values, and a plain char may be negative, hence the
        // casts.
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

int listen_on_loopback(int& port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw std::runtime_error("socket");
    const int yes = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    // The port stays 0, which lets the system choose a free one; getsockname reads it back below.
    // The caller owns the returned descriptor.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 16) != 0) {
        ::close(fd);
        throw std::runtime_error("bind");
    }
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    return fd;
}

// Reads one request: the head up to its blank line, then content-length bytes of body.
bool read_request(int fd, RawRequest& request, bool read_body) {
    std::string data;
    char buffer[65536];
    std::size_t head_end;
    // A read may end anywhere, even inside the blank line, so the search covers all the data
    // gathered so far.
    while ((head_end = data.find("\r\n\r\n")) == std::string::npos) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        // The client closed or failed before the head was complete; serve then drops the
        // connection without storing a request or running the script.
        if (n <= 0) return false;
        data.append(buffer, static_cast<std::size_t>(n));
    }
    std::string_view head(data.data(), head_end);
    const std::size_t line_end = head.find("\r\n");
    const std::string_view request_line = head.substr(0, line_end);
    // The target lies between the first and the last space: "GET /a HTTP/1.1" gives "GET" and
    // "/a".
    const std::size_t space1 = request_line.find(' ');
    const std::size_t space2 = request_line.rfind(' ');
    request.method = std::string(request_line.substr(0, space1));
    request.target = std::string(request_line.substr(space1 + 1, space2 - space1 - 1));
    std::size_t at = line_end == std::string_view::npos ? head.size() : line_end + 2;
    while (at < head.size()) {
        std::size_t end = head.find("\r\n", at);
        // The last header has no line end of its own, as that belongs to the blank line cut off
        // above. Moving 2 past the end then finishes the loop.
        if (end == std::string_view::npos) end = head.size();
        const std::string_view line = head.substr(at, end - at);
        const std::size_t colon = line.find(':');
        std::string_view value = line.substr(colon + 1);
        while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
        request.headers.emplace_back(std::string(line.substr(0, colon)), std::string(value));
        at = end + 2;
    }
    std::size_t length = 0;
    if (const std::string* declared = request.header("content-length")) length = std::stoul(*declared);
    // The reads above may have taken part of the body already. Without read_body that part is all
    // the request holds, and the rest waits in the socket for the script to receive.
    request.body = data.substr(head_end + 4);
    if (!read_body) return true;
    while (request.body.size() < length) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) return false;
        request.body.append(buffer, static_cast<std::size_t>(n));
    }
    return true;
}

}  // namespace

// The pointer leads into this request's headers and is valid only as long as they are; nullptr
// means absent.
const std::string* RawRequest::header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
        if (same_ignoring_case(key, name)) return &value;
    }
    return nullptr;
}

void RawConnection::send(std::string_view bytes, std::chrono::milliseconds pause) {
    while (!bytes.empty()) {
        // The socket may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a
        // connection closed by the client into an error here instead of a signal that would kill
        // the test program.
        const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n <= 0) return;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    std::this_thread::sleep_for(pause);
}

// Makes one read and drops the bytes, returning only their count; 0 stands for a closed connection
// as well as an error.
std::size_t RawConnection::receive(std::size_t most) {
    std::string buffer(most, '\0');
    const ssize_t n = ::recv(fd_, buffer.data(), most, 0);
    return n > 0 ? static_cast<std::size_t>(n) : 0;
}

bool RawConnection::closed_by_client(std::chrono::milliseconds within) {
    const auto end = std::chrono::steady_clock::now() + within;
    char buffer[65536];
    while (std::chrono::steady_clock::now() < end) {
        pollfd readable{fd_, POLLIN, 0};
        // Waiting in slices of 20 ms keeps the deadline in view. Data that still arrives is read
        // and dropped, since the end of the connection shows only after it.
        if (::poll(&readable, 1, 20) <= 0) continue;
        if (::recv(fd_, buffer, sizeof buffer, 0) <= 0) return true;
    }
    return false;
}

RawServer::RawServer(Script script, bool read_body) : script_(std::move(script)), read_body_(read_body) {
    // Listening before the thread starts sets the port in time for the first caller, and early
    // connections wait in the backlog.
    listener_ = listen_on_loopback(port_);
    thread_ = std::thread([this] { serve(); });
}

RawServer::~RawServer() {
    // The flag is set before the shutdown wakes the thread, so the loop sees it. The join also
    // waits for a script that is still running.
    stopping_ = true;
    ::shutdown(listener_, SHUT_RDWR);
    thread_.join();
    ::close(listener_);
}

std::vector<RawRequest> RawServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

void RawServer::serve() {
    while (!stopping_) {
        pollfd waiting{listener_, POLLIN, 0};
        // The timeout makes the loop look at the stop flag at least every 100 ms while no client
        // connects.
        if (::poll(&waiting, 1, 100) <= 0) continue;
        const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        RawRequest request;
        if (read_request(fd, request, read_body_)) {
            {
                std::lock_guard lock(mutex_);
                // Stored before the script answers, so a client that has its answer finds the
                // request in requests().
                requests_.push_back(request);
            }
            RawConnection connection(fd);
            script_(request, connection);
        }
        ::shutdown(fd, SHUT_RDWR);
        ::close(fd);
    }
}

// Binds a free port and releases it, so a connection to it is refused unless something else takes
// the port in the meantime.
int closed_port() {
    int port = 0;
    const int fd = listen_on_loopback(port);
    ::close(fd);
    return port;
}

}  // namespace velunor::testing
