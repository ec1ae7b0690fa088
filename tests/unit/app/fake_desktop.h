// A desktop that records what the program asks of it, for tests of the app layer without a
// window system.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/desktop.h"

namespace velunor::app::testing_support {

using Json = nlohmann::json;

class FakeDesktop : public platform::Desktop {
public:
    int run(std::string&) override { return 0; }
    void write_clipboard(const std::string& text) override { clipboard = text; }
    void write_secret_to_clipboard(const std::string& text) override { secret_clipboard = text; }
    void open_url(const std::string& url) override { opened.push_back(url); }
    void emit(const std::optional<std::string>& target, std::string_view event,
              const Json& payload) override {
        emitted.push_back({{"target", target ? Json(*target) : Json()}, {"event", event}, {"payload", payload}});
    }
    bool exists(const std::string&) override { return true; }
    void show(const std::string& label) override { calls.push_back("show " + label); }
    void hide(const std::string& label) override { calls.push_back("hide " + label); }
    void unminimize(const std::string& label) override { calls.push_back("unminimize " + label); }
    void focus(const std::string& label, const platform::Activation& activation) override {
        calls.push_back("focus " + label);
        focused_with = activation;
    }
    std::optional<bool> is_visible(const std::string&) override { return visible; }
    std::optional<bool> is_active(const std::string&) override { return active; }
    void send_notice(const platform::Notice& notice) override { notices.push_back(notice); }
    // Answers as the user did in the dialog: `save_path`, or nothing for a cancel.
    void choose_save_path(const std::string& window, const std::string& file_name,
                          std::function<void(std::optional<std::string>)> done) override {
        calls.push_back("save " + window + " " + file_name);
        done(save_path);
    }
    void print_page(const std::string& window, const std::string& file_name,
                    std::function<void(std::optional<std::string>)> done) override {
        calls.push_back("print " + window + " " + file_name);
        done(print_failure);
    }
    std::optional<platform::Rect> monitor_of(const std::string&) override { return std::nullopt; }
    std::optional<int> outer_width(const std::string&) override { return std::nullopt; }
    void move(const std::string&, int, int) override {}
    void set_size(const std::string& label, int width, int height) override {
        calls.push_back("set_size " + label + " " + std::to_string(width) + "x" + std::to_string(height));
    }
    std::optional<std::string> create_tray(platform::TrayConfig) override { return std::nullopt; }
    void register_shortcut(const platform::Shortcut& shortcut,
                           std::function<void(std::optional<std::string>)> done) override {
        calls.push_back("register " + std::to_string(shortcut.modifiers) + " " + shortcut.key);
        // A desktop portal answers later: the test answers for it.
        if (answer_later) {
            held_registration = [this, shortcut, done = std::move(done)](std::optional<std::string> refusal) {
                if (!refusal) registered = shortcut;
                done(std::move(refusal));
            };
            return;
        }
        if (refuse) return done("ocupado");
        registered = shortcut;
        done(std::nullopt);
    }
    std::optional<std::string> unregister_shortcuts() override {
        calls.push_back("unregister");
        registered.reset();
        return std::nullopt;
    }
    void quit(int status) override { quit_status = status; }

    std::optional<platform::Shortcut> registered;
    bool refuse = false;
    bool answer_later = false;
    std::function<void(std::optional<std::string>)> held_registration;
    std::optional<int> quit_status;
    bool visible = false;
    bool active = false;
    std::vector<platform::Notice> notices;
    std::optional<std::string> save_path;
    std::optional<std::string> print_failure;
    platform::Activation focused_with;

    std::string clipboard;
    std::string secret_clipboard;
    std::vector<std::string> opened, calls;
    std::vector<Json> emitted;
};

}  // namespace velunor::app::testing_support
