/*
 * Checks proxy addresses and converts a choice to and from its stored JSON. A manual address read
 * from the file goes through check_proxy_address, so read_proxy_choice gives the manual mode only
 * with an address that passed. Stored values it cannot use fall back to the default ProxyChoice,
 * the desktop's proxy, without an error.
 */
#include "app/proxy_choice.h"

#include <array>
#include <cctype>
#include <charconv>

#include "common/ascii.h"

namespace velunor::app {

namespace {

// Entries must be lower case: the scheme is lowered before it is compared.
constexpr std::array<std::string_view, 6> kSchemes{"http", "https", "socks4", "socks4a", "socks5", "socks5h"};

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool host_character(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_';
}

// A name or an IPv4 address, or an IPv6 address in brackets.
bool valid_host(std::string_view host) {
    if (host.empty()) return false;
    if (host.front() == '[') {
        // At least one character must stand inside the brackets, so "[" and "[]" stop here. The
        // loop below checks the characters only, not the structure of the IPv6 address.
        if (host.size() < 3 || host.back() != ']') return false;
        for (char c : host.substr(1, host.size() - 2)) {
            if (!(std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.')) return false;
        }
        return true;
    }
    for (char c : host) {
        if (!host_character(c)) return false;
    }
    return host.front() != '.' && host.front() != '-';
}

}  // namespace

std::expected<std::string, std::string> check_proxy_address(std::string_view text) {
    while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
    if (text.empty()) return std::unexpected(std::string("o endereço está vazio"));
    const std::string written(text);
    const auto separator = text.find("://");
    if (separator == std::string_view::npos) {
        return std::unexpected("falta o esquema (http://, socks5://…) em " + written);
    }
    const std::string scheme = ascii::lowered(text.substr(0, separator));
    bool known = false;
    for (std::string_view s : kSchemes) known = known || s == scheme;
    if (!known) return std::unexpected("esquema não suportado: " + scheme);
    std::string_view rest = text.substr(separator + 3);
    if (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
    // Later checks would refuse '@' too, but with a message about the host or port that does not
    // say what to leave out.
    if (rest.find('@') != std::string_view::npos) {
        return std::unexpected(std::string("não escreva usuário e senha no endereço: o programa pede quando o proxy exigir"));
    }
    if (rest.find_first_of("/?#") != std::string_view::npos) {
        return std::unexpected("o endereço deve ter só servidor e porta: " + written);
    }
    std::string_view host = rest;
    const auto bracket = rest.rfind(']');
    const auto colon = rest.rfind(':');
    // A colon starts the port only when it follows any closing bracket: "[::1]:8080" gives host
    // "[::1]" and port 8080, while "[::1]" has no port. Without brackets, "::1" splits into ":"
    // and "1" and fails as a host.
    if (colon != std::string_view::npos && (bracket == std::string_view::npos || colon > bracket)) {
        host = rest.substr(0, colon);
        const std::string_view port = rest.substr(colon + 1);
        unsigned value = 0;
        const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), value);
        // from_chars stops at the first non-digit, so the end test refuses "80x"; a number too
        // large for unsigned sets the error.
        if (port.empty() || error != std::errc() || end != port.data() + port.size() || value < 1 || value > 65535) {
            return std::unexpected("porta inválida em " + written);
        }
    }
    if (!valid_host(host)) return std::unexpected("servidor inválido em " + written);
    return scheme + "://" + std::string(rest);
}

ProxyChoice read_proxy_choice(const std::optional<nlohmann::json>& stored) {
    if (!stored || !stored->is_object()) return {};
    const auto mode = stored->find("mode");
    if (mode == stored->end() || !mode->is_string()) return {};
    if (*mode == "none") return {ProxyMode::none, {}};
    if (*mode != "manual") return {};
    const auto address = stored->find("address");
    if (address == stored->end() || !address->is_string()) return {};
    auto checked = check_proxy_address(address->get<std::string>());
    // A hand-edited file with a bad address does not send requests through it.
    if (!checked) return {};
    return {ProxyMode::manual, std::move(*checked)};
}

nlohmann::json to_json(const ProxyChoice& choice) {
    // Indexed by ProxyMode, so the order must follow the enum: system 0, none 1, manual 2.
    static constexpr std::array<const char*, 3> kModes{"system", "none", "manual"};
    nlohmann::json json{{"mode", kModes[static_cast<int>(choice.mode)]}};
    if (choice.mode == ProxyMode::manual) json["address"] = choice.address;
    return json;
}

}  // namespace velunor::app
