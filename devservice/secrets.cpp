/*
 * Draws random text from OpenSSL's generator and reduces texts to SHA-256 digests. Random bytes
 * become either pairs of hexadecimal digits or, by rejection, letters and digits. Secrets are
 * compared through their digests, not directly.
 */
#include "devservice/secrets.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <array>
#include <stdexcept>
#include <vector>

namespace velunor::devservice {
namespace {

std::vector<unsigned char> random_bytes(std::size_t n) {
    std::vector<unsigned char> out(n);
    // A failed draw throws, so that the zero-filled buffer never goes out as a random value. The
    // count is passed as an int, so n must fit one.
    if (n > 0 && RAND_bytes(out.data(), static_cast<int>(n)) != 1)
        throw std::runtime_error("gerador aleatório do sistema indisponível");
    return out;
}

std::string to_hex(const unsigned char* data, std::size_t n) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(n * 2);
    for (std::size_t i = 0; i < n; ++i) {
        // High half first: the byte 0x3c gives '3', then 'c'.
        out.push_back(kDigits[data[i] >> 4]);
        out.push_back(kDigits[data[i] & 0xf]);
    }
    return out;
}

}  // namespace

std::string random_hex(std::size_t bytes) {
    auto raw = random_bytes(bytes);
    return to_hex(raw.data(), raw.size());
}

std::string random_alnum(std::size_t length) {
    static constexpr std::string_view kAlphabet =
        "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    std::string out;
    out.reserve(length);
    // Dropped bytes leave a round short, so rounds repeat until the length is reached. The largest
    // byte kept, 247, gives 247 % 62 = 61, the last character, 'z'.
    while (out.size() < length) {
        for (unsigned char b : random_bytes(length)) {
            // 248 = 4 × 62: dropping the top values keeps every character equally likely.
            if (b >= 248) continue;
            out.push_back(kAlphabet[b % kAlphabet.size()]);
            if (out.size() == length) break;
        }
    }
    return out;
}

std::string sha256_hex(std::string_view text) {
    std::array<unsigned char, SHA256_DIGEST_LENGTH> digest{};
    SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest.data());
    return to_hex(digest.data(), digest.size());
}

bool same_secret(std::string_view a, std::string_view b) {
    // Digests have a fixed length, so comparing those hides the lengths of the texts too.
    auto da = sha256_hex(a);
    auto db = sha256_hex(b);
    return CRYPTO_memcmp(da.data(), db.data(), da.size()) == 0;
}

}  // namespace velunor::devservice
