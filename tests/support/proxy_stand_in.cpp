/*
 * Accepts clients on one thread and gives each connection a thread of its own, which reads a
 * request head, checks the credentials in force, notes the target, connects to the server and
 * relays bytes. A refused request leaves the connection open for another try, while a passed one
 * is the last on its connection. Tests read the results from other threads: the counters are
 * atomic, a spin flag guards the targets, and separate mutexes guard the credentials and the set
 * of open client sockets. Destruction stops the accepting thread first, then shuts down the
 * remaining clients and joins their threads.
 */
#include "proxy_stand_in.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string_view>

namespace velunor::stand_ins {

namespace {

// Three bytes become four digits, and a rest of one or two is padded: "a:b" gives YTpi, "a:" gives
// YTo=. The unsigned casts keep bytes above 127 from spreading sign bits over their neighbours.
std::string base64(std::string_view text) {
    static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t i = 0;
    for (; i + 2 < text.size(); i += 3) {
        const unsigned v = (static_cast<unsigned char>(text[i]) << 16) | (static_cast<unsigned char>(text[i + 1]) << 8) |
                           static_cast<unsigned char>(text[i + 2]);
        out += {kDigits[v >> 18], kDigits[(v >> 12) & 63], kDigits[(v >> 6) & 63], kDigits[v & 63]};
    }
    if (i + 1 == text.size()) {
        const unsigned v = static_cast<unsigned char>(text[i]) << 16;
        out += {kDigits[v >> 18], kDigits[(v >> 12) & 63], '=', '='};
    } else if (i + 2 == text.size()) {
        const unsigned v = (static_cast<unsigned char>(text[i]) << 16) | (static_cast<unsigned char>(text[i + 1]) << 8);
        out += {kDigits[v >> 18], kDigits[(v >> 12) & 63], kDigits[(v >> 6) & 63], '='};
    }
    return out;
}

// One send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a closed peer into
// a false result instead of a SIGPIPE that would end the test program.
bool send_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

int connect_to(std::string host, int port) {
    // getaddrinfo takes an IPv6 address without brackets, so "[::1]" becomes "::1".
    if (host.size() > 1 && host.front() == '[') host = host.substr(1, host.size() - 2);
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) return -1;
    int fd = -1;
    for (addrinfo* at = found; at && fd < 0; at = at->ai_next) {
        fd = ::socket(at->ai_family, at->ai_socktype, at->ai_protocol);
        if (fd >= 0 && ::connect(fd, at->ai_addr, at->ai_addrlen) != 0) {
            ::close(fd);
            // Back to -1 so that the loop tries the next address and never returns a closed
            // descriptor. A connected one belongs to the caller.
            fd = -1;
        }
    }
    ::freeaddrinfo(found);
    return fd;
}

// Copies bytes both ways until either side closes.
void relay(int a, int b) {
    pollfd fds[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
    char buffer[16384];
    for (;;) {
        // Thirty seconds without traffic in either direction also end the relay.
        if (::poll(fds, 2, 30'000) <= 0) return;
        for (int i = 0; i < 2; ++i) {
            // poll reports POLLHUP and POLLERR unasked. Reading then yields either leftover bytes
            // or the result of zero or less that ends the relay.
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            const ssize_t n = ::recv(fds[i].fd, buffer, sizeof buffer, 0);
            if (n <= 0 || !send_all(fds[1 - i].fd, std::string_view(buffer, static_cast<std::size_t>(n)))) return;
        }
    }
}

// "host:port" into its parts; false when it is not written so.
bool split_host_port(std::string_view authority, std::string& host, int& port) {
    // The last colon separates the port, so "[::1]:8080" gives "[::1]" and 8080. atoi makes 0 of a
    // port that isn't a number, which counts as failure.
    const auto colon = authority.rfind(':');
    if (colon == std::string_view::npos) return false;
    host = std::string(authority.substr(0, colon));
    port = std::atoi(std::string(authority.substr(colon + 1)).c_str());
    return port > 0;
}

// Whether the head carries "Proxy-Authorization: Basic <user:password in base64>".
bool has_credentials(const std::string& head, const std::string& folded, const std::string& credentials) {
    // The folded copy has the same length as the head, so offsets fit both: names are matched in
    // the folded text, but the value comes from the head because base64 is case-sensitive. The
    // leading CRLF ties the name to the start of a line.
    constexpr std::string_view kName = "\r\nproxy-authorization:";
    const auto at = folded.find(kName);
    if (at == std::string::npos) return false;
    std::size_t from = at + kName.size();
    const std::size_t to = head.find("\r\n", from);
    while (from < to && head[from] == ' ') ++from;
    const std::string value = head.substr(from, to - from);
    // The scheme test must come first: a match proves that the value has at least six characters,
    // without which substr(6) could throw.
    return folded.compare(from, 6, "basic ") == 0 && value.substr(6) == base64(credentials);
}

// The Content-Length of a head folded to lower case; 0 without one.
std::size_t content_length(const std::string& folded) {
    constexpr std::string_view kName = "\r\ncontent-length:";
    const auto at = folded.find(kName);
    return at == std::string::npos ? 0 : std::strtoull(folded.c_str() + at + kName.size(), nullptr, 10);
}

}  // namespace

ProxyStandIn::ProxyStandIn(std::optional<std::string> credentials) : credentials_(std::move(credentials)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    // The port in the address is still zero, so the system picks a free one, and getsockname
    // writes it back into the address.
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 || ::listen(listener_, 64) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        throw std::runtime_error("proxy stand-in: no socket");
    }
    port_ = ntohs(address.sin_port);
    // Started last, since serve() uses the listener at once.
    thread_ = std::thread([this] { serve(); });
}

ProxyStandIn::~ProxyStandIn() {
    stopping_ = true;
    ::shutdown(listener_, SHUT_RDWR);
    ::close(listener_);
    // serve() appends to connections_ without a lock, so the list may be walked only after this
    // join.
    thread_.join();
    {
        std::lock_guard lock(open_mutex_);
        for (int client : open_) ::shutdown(client, SHUT_RDWR);
    }
    // The mutex is free again by now; each handler needs it to remove its socket, so joining under
    // the lock would deadlock.
    for (auto& connection : connections_) connection.join();
}

void ProxyStandIn::require(std::optional<std::string> credentials) {
    std::lock_guard lock(credentials_mutex_);
    credentials_ = std::move(credentials);
}

std::vector<std::string> ProxyStandIn::targets() const {
    // Spins until the flag was found clear; handle() takes the same flag to append, so the copy is
    // a consistent snapshot.
    while (targets_lock_.test_and_set()) {
    }
    auto copy = targets_;
    targets_lock_.clear();
    return copy;
}

void ProxyStandIn::serve() {
    for (;;) {
        const int client = ::accept(listener_, nullptr, nullptr);
        if (client < 0) return;
        if (stopping_) {
            ::close(client);
            return;
        }
        {
            // Entered before its thread starts, so the handler's erase can't come ahead of the
            // insert.
            std::lock_guard lock(open_mutex_);
            open_.insert(client);
        }
        connections_.emplace_back([this, client] {
            handle(client);
            std::lock_guard lock(open_mutex_);
            // Erased before the close, because the system may give a closed number to the next
            // client, whose entry would then be the one removed.
            open_.erase(client);
            ::close(client);
        });
    }
}

void ProxyStandIn::handle(int client) {
    // Each request on the client's connection: its head, then (forwarded) one answer, after which
    // the server closes, or (CONNECT) the tunnel until either side closes.
    std::string pending;
    // Bytes received beyond the current head wait in pending: the start of a body, of a tunnel, or
    // the next request.
    char buffer[8192];
    for (;;) {
        std::size_t end;
        while ((end = pending.find("\r\n\r\n")) == std::string::npos) {
            const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
            if (n <= 0) return;
            pending.append(buffer, static_cast<std::size_t>(n));
        }
        std::string head = pending.substr(0, end + 4);
        pending.erase(0, end + 4);
        const auto line_end = head.find("\r\n");
        const std::string line = head.substr(0, line_end);
        const auto space = line.find(' ');
        const auto second = line.find(' ', space + 1);
        if (space == std::string::npos || second == std::string::npos) return;
        const std::string method = line.substr(0, space);
        const std::string target = line.substr(space + 1, second - space - 1);

        std::string folded = head;
        for (char& c : folded) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        std::optional<std::string> required;
        {
            std::lock_guard lock(credentials_mutex_);
            required = credentials_;
        }
        if (required && !has_credentials(head, folded, *required)) {
            ++refused_;
            send_all(client,
                     "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic realm=\"teste\"\r\n"
                     "Content-Length: 0\r\n\r\n");
            // The refused request's body is read and dropped, as a proxy does, so that the client
            // reads the refusal rather than a reset; a client that stops sending ends the
            // connection.
            if (method != "CONNECT") {
                std::size_t body = content_length(folded);
                while (pending.size() < body) {
                    const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
                    if (n <= 0) return;
                    pending.append(buffer, static_cast<std::size_t>(n));
                }
                // Drops just the body; whatever follows it is already the next request.
                pending.erase(0, body);
            }
            continue;
        }

        while (targets_lock_.test_and_set()) {
        }
        // Noted before the server is tried, so a target answered with 502 is listed and counted
        // too. The counter rises after the entry, so whoever sees the count finds the target.
        targets_.push_back(method + " " + target);
        targets_lock_.clear();
        ++passed_;

        std::string host;
        int port = 0;
        if (method == "CONNECT") {
            if (!split_host_port(target, host, port)) return;
            const int server = connect_to(host, port);
            if (server < 0) {
                send_all(client, "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n");
                return;
            }
            send_all(client, "HTTP/1.1 200 Connection established\r\n\r\n");
            // These bytes have already left the socket, so relay() would never see them.
            if (!pending.empty()) send_all(server, pending);
            relay(client, server);
            ::close(server);
            return;
        }
        constexpr std::string_view kHttp = "http://";
        if (target.compare(0, kHttp.size(), kHttp) != 0) return;
        const auto slash = target.find('/', kHttp.size());
        const std::string authority = target.substr(kHttp.size(), slash - kHttp.size());
        const std::string path = slash == std::string::npos ? "/" : target.substr(slash);
        if (!split_host_port(authority, host, port)) host = authority, port = 80;
        const int server = connect_to(host, port);
        if (server < 0) {
            send_all(client, "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n");
            return;
        }
        // The server closes after its answer, so the answer's end is the connection's.
        std::string rewritten = method + " " + path + line.substr(second) + "\r\nConnection: close" +
                                head.substr(line_end);
        // The absolute target is now a path, and Connection: close sits directly below the request
        // line, ahead of the client's own headers and the blank line that head still carries.
        send_all(server, rewritten);
        if (!pending.empty()) send_all(server, pending);
        relay(client, server);
        ::close(server);
        return;
    }
}

}  // namespace velunor::stand_ins
