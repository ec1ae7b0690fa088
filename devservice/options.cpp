/*
 * Turns the command line into a configuration, or into an error text for the first argument that
 * cannot be used. parse_options starts from the defaults and walks the arguments once, each flag
 * changing only its own setting. Flags that need a value get it through one local helper, which
 * accepts both "--flag value" and "--flag=value"; numbers then go through parse_number and the
 * listening address through parse_listen. Addresses other than loopback are refused, so the
 * resulting configuration listens on this machine only.
 */
#include "devservice/config.h"

#include <arpa/inet.h>

#include <charconv>
#include <cmath>

#include "devservice/strf.h"

namespace velunor::devservice {
namespace {

// Tests the parsed address, not its spelling. inet_pton takes numeric addresses only, so a host
// name fails both attempts and nothing is resolved.
bool is_loopback(const std::string& host) {
    in_addr v4{};
    if (inet_pton(AF_INET, host.c_str(), &v4) == 1)
        return (ntohl(v4.s_addr) >> 24) == 127;
    // In IPv6 only ::1 counts as loopback; an IPv4 address mapped into IPv6 does not.
    in6_addr v6{};
    if (inet_pton(AF_INET6, host.c_str(), &v6) == 1)
        return IN6_IS_ADDR_LOOPBACK(&v6);
    return false;
}

// The whole text must be a number: an empty text, "12x" or " 5" gives nullopt, while "1e3" gives
// 1000. The finite test is needed because from_chars also accepts "inf" and "nan".
std::optional<double> parse_number(const std::string& text) {
    double value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

}  // namespace

// Splits the text into host and port, then checks each. "[::1]:8080" gives the host "::1" and the
// port 8080.
std::expected<std::pair<std::string, int>, std::string> parse_listen(const std::string& text) {
    std::string host;
    std::string port_text;
    if (!text.empty() && text.front() == '[') {
        auto close = text.find(']');
        // The length is tested before the character after the bracket is read, so "[::1]" with no
        // port is refused without indexing past the end.
        if (close == std::string::npos || close + 1 >= text.size() || text[close + 1] != ':')
            return std::unexpected(strf("endereço de escuta inválido: {} (use HOST:PORTA)", text));
        host = text.substr(1, close - 1);
        port_text = text.substr(close + 2);
    } else {
        // The last colon separates the port, so an IPv6 host without brackets also splits:
        // "::1:8080" gives "::1" and "8080".
        auto colon = text.rfind(':');
        if (colon == std::string::npos)
            return std::unexpected(strf("endereço de escuta inválido: {} (use HOST:PORTA)", text));
        host = text.substr(0, colon);
        port_text = text.substr(colon + 1);
    }
    int port = -1;
    auto [end, ec] = std::from_chars(port_text.data(), port_text.data() + port_text.size(), port);
    // A number too large for an int is reported through `ec`, and trailing characters through
    // `end`, so "99999999999" and "80a" are both refused. Port 0 is valid.
    if (port_text.empty() || ec != std::errc{} || end != port_text.data() + port_text.size() || port < 0 ||
        port > 65535)
        return std::unexpected(strf("porta inválida: {} (0 a 65535; 0 escolhe uma livre)", port_text));
    // Must come before the loopback test, which knows only numeric addresses and would refuse the
    // name.
    if (host == "localhost") host = kDefaultHost;
    // An empty host, as in ":8080", is also refused here, since it parses as neither kind of
    // address.
    if (!is_loopback(host))
        return std::unexpected(strf(
            "recusado: {} não é um endereço de loopback; o serviço de desenvolvimento só escuta em "
            "127.0.0.1, ::1 ou localhost",
            host));
    return std::pair{host, port};
}

// Stops at the first error. A repeated flag overwrites the earlier one: "--rate 5 --rate 9" leaves
// 9.
std::expected<CommandLine, std::string> parse_options(const std::vector<std::string>& args,
                                                      std::optional<std::string> environment_password) {
    CommandLine out;
    // An empty variable counts as unset and keeps the default password.
    if (environment_password && !environment_password->empty())
        out.config.demo_password = *environment_password;

    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string flag = args[i];
        std::optional<std::string> inline_value;
        // Only the first '=' splits, so "--state=a=b" has the value "a=b". "--rate=" has an empty
        // value and does not fall back to the next argument.
        if (auto eq = flag.find('='); flag.starts_with("--") && eq != std::string::npos) {
            inline_value = flag.substr(eq + 1);
            flag.resize(eq);
        }
        // Without an inline value this moves `i` forward, so that the loop does not read the value
        // as a flag. Call it at most once per flag, or it would consume a further argument.
        auto value = [&]() -> std::expected<std::string, std::string> {
            if (inline_value) return *inline_value;
            if (i + 1 >= args.size()) return std::unexpected(strf("{} precisa de um valor", flag));
            return args[++i];
        };

        if (flag == "--help" || flag == "-h") {
            // Parsing goes on after this, so a bad option later in the line is still an error.
            out.show_help = true;
        } else if (flag == "--listen") {
            auto text = value();
            if (!text) return std::unexpected(text.error());
            auto listen = parse_listen(*text);
            if (!listen) return std::unexpected(listen.error());
            out.config.host = listen->first;
            out.config.port = listen->second;
        } else if (flag == "--state") {
            auto text = value();
            if (!text) return std::unexpected(text.error());
            if (text->empty()) return std::unexpected("--state precisa de um caminho de arquivo");
            out.config.state_file = std::filesystem::path(*text);
        } else if (flag == "--rate") {
            auto text = value();
            if (!text) return std::unexpected(text.error());
            auto rate = parse_number(*text);
            if (!rate || *rate < 0)
                return std::unexpected(strf("--rate inválido: {} (tokens por segundo, ≥ 0)", *text));
            out.config.rate = *rate;
        } else if (flag == "--max-upload-mb") {
            auto text = value();
            if (!text) return std::unexpected(text.error());
            auto mb = parse_number(*text);
            if (!mb || *mb <= 0 || *mb > 1024)
                return std::unexpected(strf("--max-upload-mb inválido: {} (de 0 a 1024)", *text));
            // Fractions are allowed: 0.5 MB becomes 524288 bytes. The upper bound checked above
            // keeps the product well within the range of the cast.
            out.config.max_upload_bytes = static_cast<std::size_t>(*mb * 1024 * 1024);
        } else if (flag == "--upload-rate") {
            auto text = value();
            if (!text) return std::unexpected(text.error());
            auto mb = parse_number(*text);
            if (!mb || *mb < 0)
                return std::unexpected(strf("--upload-rate inválido: {} (MB por segundo, ≥ 0)", *text));
            // Kept in bytes per second: 2 becomes 2097152. Zero is accepted and means no limit.
            out.config.upload_rate = *mb * 1024 * 1024;
        } else if (flag == "--answer-file") {
            auto text = value();
            if (!text) return std::unexpected(text.error());
            if (text->empty()) return std::unexpected("--answer-file precisa de um caminho de arquivo");
            out.config.answer_file = std::filesystem::path(*text);
        } else if (flag == "--long-conversation") {
            out.config.long_conversation = true;
        } else if (flag == "--log") {
            out.config.log_requests = true;
        } else if (flag == "--no-samples") {
            out.config.samples = false;
        } else {
            // No value was taken in this branch, so args[i] is still the argument as typed,
            // including any "=value" part.
            return std::unexpected(strf("opção desconhecida: {} (veja --help)", args[i]));
        }
    }
    return out;
}

// The placeholders are filled by position, so the arguments at the end must keep the order of the
// text; the demo password is passed once for each account line. The 20 MB upload default is
// written into the text and must be changed by hand if the configuration's default changes.
std::string help_text() {
    return strf(
        "velunor-devservice — serviço substituto do Velunor para desenvolvimento e testes\n"
        "\n"
        "Uso: velunor-devservice [opções]\n"
        "\n"
        "  --listen HOST:PORTA  onde escutar (padrão {}:{}); só loopback: 127.0.0.1, ::1, localhost;\n"
        "                       a porta 0 escolhe uma livre e a mostra na linha de início\n"
        "  --state ARQUIVO      guarda conversas, chaves, uso e regras nesse arquivo JSON e os\n"
        "                       recarrega no próximo início (sem ele, tudo fica só na memória)\n"
        "  --rate N             tokens por segundo das respostas em streaming (padrão {:g}; 0 = sem pausa)\n"
        "  --max-upload-mb N    tamanho máximo de um anexo em MB (padrão 20); acima dele, 413\n"
        "  --upload-rate N      lê os anexos a N MB por segundo, como um serviço distante\n"
        "                       (padrão 0 = sem limite)\n"
        "  --no-samples         começa sem as conversas de exemplo\n"
        "  --long-conversation  começa também com uma conversa de 200 mensagens (~300.000 caracteres)\n"
        "  --log                mostra cada requisição (método, caminho, status) na saída de erro\n"
        "  --answer-file ARQ    toda resposta nova é o texto desse arquivo, lido a cada pergunta\n"
        "  -h, --help           mostra esta ajuda\n"
        "\n"
        "Contas de demonstração (credenciais de uma ferramenta de desenvolvimento, não do produto):\n"
        "  demo@velunor.com.br / {}  Marina Azevedo, conta pronta para uso\n"
        "  novo@velunor.com.br / {}  primeiro acesso pendente (responde verify_email)\n"
        "  outra@velunor.com.br / {} Beatriz Lima, outra conta pronta, sem conversas\n"
        "A senha pode ser trocada pela variável de ambiente {}.\n"
        "\n"
        "Uma pergunta com a palavra #longa recebe uma resposta de ~20.000 caracteres.\n",
        kDefaultHost, kDefaultPort, kDefaultRate, kDefaultDemoPassword, kDefaultDemoPassword, kDefaultDemoPassword,
        kPasswordVariable);
}

}  // namespace velunor::devservice
