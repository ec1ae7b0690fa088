// The proxy choice as stored and the manual address as typed: what is taken, what is refused.
#include "app/proxy_choice.h"

#include <gtest/gtest.h>

namespace velunor::app {
namespace {

TEST(ProxyAddress, TakesTheWebAndSocksSchemesWithAHostAndAnOptionalPort) {
    const std::pair<const char*, const char*> taken[] = {
        {"http://proxy.empresa:3128", "http://proxy.empresa:3128"},
        {"  socks5://127.0.0.1:1080\n", "socks5://127.0.0.1:1080"},
        {"HTTPS://proxy.empresa/", "https://proxy.empresa"},
        {"socks5h://[::1]:9050", "socks5h://[::1]:9050"},
        {"socks4a://gw", "socks4a://gw"},
    };
    for (const auto& [typed, kept] : taken) {
        const auto checked = check_proxy_address(typed);
        ASSERT_TRUE(checked) << typed << ": " << checked.error();
        EXPECT_EQ(*checked, kept);
    }
}

TEST(ProxyAddress, RefusesWhatIsNoProxyAddressSayingWhy) {
    const std::pair<const char*, const char*> refused[] = {
        {"", "vazio"},
        {"proxy.empresa:3128", "falta o esquema"},
        {"ftp://proxy:21", "esquema não suportado: ftp"},
        {"http://ana:senha@proxy:3128", "usuário e senha"},
        {"http://proxy:3128/caminho", "só servidor e porta"},
        {"http://proxy:0", "porta inválida"},
        {"http://proxy:65536", "porta inválida"},
        {"http://proxy:31x", "porta inválida"},
        {"http://prox y:3128", "servidor inválido"},
        {"http://:3128", "servidor inválido"},
        {"http://[::1:3128", "servidor inválido"},
    };
    for (const auto& [typed, why] : refused) {
        const auto checked = check_proxy_address(typed);
        ASSERT_FALSE(checked) << typed;
        EXPECT_NE(checked.error().find(why), std::string::npos) << typed << ": " << checked.error();
    }
}

TEST(ProxyChoiceFile, ReadsWhatWasSavedAndTakesTheDesktopsProxyForAnythingElse) {
    const ProxyChoice manual{ProxyMode::manual, "http://proxy:3128"};
    EXPECT_EQ(read_proxy_choice(to_json(manual)).address, manual.address);
    EXPECT_EQ(read_proxy_choice(to_json(manual)).mode, ProxyMode::manual);
    EXPECT_EQ(read_proxy_choice(to_json(ProxyChoice{ProxyMode::none, {}})).mode, ProxyMode::none);

    const nlohmann::json other[] = {
        nullptr, 7, "manual", nlohmann::json::object(), {{"mode", 1}}, {{"mode", "outro"}},
        {{"mode", "manual"}}, {{"mode", "manual"}, {"address", "proxy-sem-esquema:1"}},
    };
    for (const auto& stored : other) EXPECT_EQ(read_proxy_choice(stored).mode, ProxyMode::system) << stored;
    EXPECT_EQ(read_proxy_choice(std::nullopt).mode, ProxyMode::system);
}

}  // namespace
}  // namespace velunor::app
