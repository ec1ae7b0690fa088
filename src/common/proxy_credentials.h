// A user name and password a proxy asks for. The password lives in a `SecretText`, which
// overwrites its bytes when it lets go of them, so copies of it do not linger in freed memory
// longer than the program needs them (what libraries copy out of it is theirs to keep).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

namespace velunor {

class SecretText {
public:
    SecretText() = default;
    explicit SecretText(std::string_view text) : text_(text) {}
    explicit SecretText(const char* text) : text_(text) {}
    // Takes the text over and wipes the string it came in.
    explicit SecretText(std::string&& text) : text_(text) { wipe(text); }
    SecretText(const SecretText& other) : text_(other.text_) {}
    // A moved std::string may leave its bytes in the source's own small buffer: copied, then
    // the source is wiped.
    SecretText(SecretText&& other) noexcept : text_(other.text_) { wipe(other.text_); }
    SecretText& operator=(const SecretText& other) {
        if (this != &other) {
            wipe(text_);
            text_ = other.text_;
        }
        return *this;
    }
    SecretText& operator=(SecretText&& other) noexcept {
        if (this != &other) {
            wipe(text_);
            text_ = other.text_;
            wipe(other.text_);
        }
        return *this;
    }
    ~SecretText() { wipe(text_); }

    const std::string& text() const { return text_; }
    const char* c_str() const { return text_.c_str(); }
    bool empty() const { return text_.empty(); }

    friend bool operator==(const SecretText& a, const SecretText& b) { return a.text_ == b.text_; }

    // Overwrites every byte the string holds, its spare capacity included, then empties it.
    static void wipe(std::string& text) noexcept {
        text.resize(text.capacity());
        volatile char* bytes = text.data();
        for (std::size_t i = 0; i < text.size(); ++i) bytes[i] = 0;
        text.clear();
    }

private:
    std::string text_;
};

struct ProxyCredentials {
    std::string username;
    SecretText password;

    friend bool operator==(const ProxyCredentials&, const ProxyCredentials&) = default;
};

}  // namespace velunor
