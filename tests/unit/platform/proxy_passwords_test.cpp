// The proxies' passwords in the real Secret Service keyring: one entry per proxy, beside the
// session's and apart from it, replaced whole when the user name changes, found by the
// attributes other programs search with. Runs with an unlocked keyring and with a locked one.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "platform/linux/storage/secret_credential_store.h"
#include "platform/linux/storage/secret_proxy_passwords.h"

namespace velunor::platform::linux_desktop {
namespace {

// An unset variable reads as "absent", which matches neither test below, so both are skipped.
std::string keyring_mode() {
    const char* mode = std::getenv("VELUNOR_KEYRING");
    return mode ? mode : "absent";
}

// Returns the command's standard output with its newlines kept, gathered in pieces of up to 255
// characters. If the pipe cannot be opened the result is empty, which fails the comparisons below.
std::string shell_output(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
        pclose(pipe);
    }
    return out;
}

ProxyCredentials credentials(const char* user, const char* password) { return {user, SecretText(password)}; }

TEST(ProxyPasswords, OneEntryPerProxyBesideTheSessionReplacedWholeWhateverItsUserName) {
    if (keyring_mode() != "unlocked") GTEST_SKIP() << "needs an unlocked keyring";
    const std::string id = "com.velunor.test.proxies";
    SecretCredentialStore session(id);
    // The session's item is stored first and under the same application id, so read_all has an
    // entry it must tell apart from a proxy's.
    ASSERT_TRUE(session.write("velunor_session=abc"));
    SecretProxyPasswords passwords(id);
    ASSERT_TRUE(passwords.read_all().has_value());
    EXPECT_TRUE(passwords.read_all()->empty()) << "the session's item is no proxy's";

    ASSERT_TRUE(passwords.write("proxy.empresa:3128", credentials("ana", "primeira")));
    ASSERT_TRUE(passwords.write("[::1]:8080", credentials("bia", "b")));
    // The same proxy with another user name: this must replace ana's entry, not add a second one
    // beside it.
    ASSERT_TRUE(passwords.write("proxy.empresa:3128", credentials("carla", "segunda")));

    const auto stored = passwords.read_all();
    ASSERT_TRUE(stored.has_value()) << stored.error();
    const std::map<std::string, ProxyCredentials> expected{{"proxy.empresa:3128", credentials("carla", "segunda")},
                                                           {"[::1]:8080", credentials("bia", "b")}};
    EXPECT_EQ(*stored, expected);
    // The map from read_all holds one value per proxy, so it could not show a leftover entry for
    // the same proxy. Counting the secrets that secret-tool finds does; grep ends its count with a
    // newline, hence "1\n".
    EXPECT_EQ(shell_output("secret-tool search --all application " + id + " proxy proxy.empresa:3128 2>&1 | grep -c '^secret = '"),
              "1\n")
        << "the old user name's entry is still there";
    EXPECT_EQ(shell_output("secret-tool lookup application " + id + " proxy proxy.empresa:3128"), "segunda");
    // A failed read becomes an empty optional here, so it fails the comparison just as a missing
    // item does.
    EXPECT_EQ(session.read().value_or(std::nullopt), "velunor_session=abc") << "the session's item changed";
    EXPECT_TRUE(SecretProxyPasswords("com.velunor.other").read_all()->empty()) << "another build reads them";
}

TEST(ProxyPasswords, ALockedKeyringIsNeitherReadNorWritten) {
    if (keyring_mode() != "locked") GTEST_SKIP() << "needs a locked keyring";
    SecretProxyPasswords passwords("com.velunor.test.locked");
    EXPECT_FALSE(passwords.write("proxy:3128", credentials("ana", "x")));
    // An error and an empty map are both accepted; what must not happen is that an entry comes
    // back.
    const auto stored = passwords.read_all();
    EXPECT_TRUE(!stored || stored->empty());
}

}  // namespace
}  // namespace velunor::platform::linux_desktop
