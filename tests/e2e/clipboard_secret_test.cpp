// A secret on the real X clipboard: offered with the password managers' mark, never stored, and
// gone after its time unless something else was put there since.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include "clipboard.h"
#include "platform/linux/desktop/clipboard.h"

namespace velunor::platform::linux_desktop {
namespace {

using namespace std::chrono_literals;

// Runs `read` (another program asking for the clipboard) while this thread serves the
// clipboard from its main loop.
template <typename Read>
auto while_serving(Read read) {
    auto answer = std::async(std::launch::async, read);
    while (answer.wait_for(5ms) != std::future_status::ready) {
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
    }
    return answer.get();
}

void serve_for(std::chrono::milliseconds time) {
    const auto until = std::chrono::steady_clock::now() + time;
    while (std::chrono::steady_clock::now() < until) {
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        std::this_thread::sleep_for(5ms);
    }
}

bool offers(const std::vector<std::string>& targets, const std::string& target) {
    return std::ranges::find(targets, target) != targets.end();
}

class SecretOnTheClipboard : public testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)); }
};

TEST_F(SecretOnTheClipboard, IsMarkedForPasswordManagersAndGoneAfterItsTime) {
    write_clipboard_secret("vlr-0123456789abcdef", 800ms);
    const auto targets = while_serving(e2e::clipboard_targets);
    EXPECT_TRUE(offers(targets, "x-kde-passwordManagerHint"));
    EXPECT_TRUE(offers(targets, "UTF8_STRING"));
    EXPECT_FALSE(offers(targets, "SAVE_TARGETS")) << "offered for storing";
    EXPECT_EQ(while_serving([] { return e2e::clipboard_data("x-kde-passwordManagerHint"); }), "secret");
    EXPECT_EQ(while_serving(e2e::clipboard_text), "vlr-0123456789abcdef");

    serve_for(1200ms);
    EXPECT_EQ(while_serving(e2e::clipboard_text), std::nullopt);
}

TEST_F(SecretOnTheClipboard, WhatWasCopiedAfterItStays) {
    write_clipboard_secret("vlr-0123456789abcdef", 800ms);
    write_clipboard_text("print('oi')");
    serve_for(1200ms);
    EXPECT_EQ(while_serving(e2e::clipboard_text), "print('oi')");
    // Ordinary text is offered for storing by the clipboard manager, and not as a secret.
    const auto targets = while_serving(e2e::clipboard_targets);
    EXPECT_TRUE(offers(targets, "SAVE_TARGETS"));
    EXPECT_FALSE(offers(targets, "x-kde-passwordManagerHint"));
}

}  // namespace
}  // namespace velunor::platform::linux_desktop
