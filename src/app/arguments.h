// Typed decoding of a command's JSON arguments into its params struct. The first missing or
// mistyped argument ends decoding with a message naming the command and the JSON path; the
// command's body then never runs.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/bridge.h"

namespace velunor::app {

using Json = nlohmann::json;

// A service path: the part of the URL after the base address. It must begin with "/", so no
// argument can move a request (and the session cookie) to another host.
struct ServicePath {
    std::string value;
};

// A channel the page passed with an earlier call, named again to point at that call; nothing
// is sent on it.
struct ChannelRef {
    std::uint64_t id = 0;
};

class Arguments {
public:
    Arguments(std::string_view command, const platform::Invocation& invocation)
        : command_(command), invocation_(invocation) {}

    template <typename T>
    Arguments& required(std::string_view key, T& out) {
        if (failed()) return *this;
        auto it = invocation_.args.find(key);
        if (it == invocation_.args.end()) {
            fail(key, "ausente");
        } else {
            read(*it, std::string(key), out);
        }
        return *this;
    }

    // Absent and null both leave `out` empty.
    template <typename T>
    Arguments& optional(std::string_view key, std::optional<T>& out) {
        if (failed()) return *this;
        auto it = invocation_.args.find(key);
        if (it == invocation_.args.end() || it->is_null()) {
            out.reset();
            return *this;
        }
        T value{};
        read(*it, std::string(key), value);
        if (!failed()) out = std::move(value);
        return *this;
    }

    bool failed() const { return error_.has_value(); }
    const std::optional<std::string>& error() const { return error_; }

private:
    void fail(std::string_view path, std::string_view problem) {
        error_ = std::string(command_) + ": argumento \"" + std::string(path) + "\" " +
                 std::string(problem);
    }

    void read(const Json& value, const std::string& path, std::string& out) {
        if (!value.is_string()) return fail(path, "deve ser um texto");
        out = value.get<std::string>();
    }

    void read(const Json& value, const std::string& path, bool& out) {
        if (!value.is_boolean()) return fail(path, "deve ser verdadeiro ou falso");
        out = value.get<bool>();
    }

    // Integers are JSON numbers without fraction: "12" and 12.5 are refused.
    void read(const Json& value, const std::string& path, std::int64_t& out) {
        if (value.is_number_unsigned()) {
            if (value.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) {
                return fail(path, "fora do intervalo de 64 bits");
            }
            out = static_cast<std::int64_t>(value.get<std::uint64_t>());
        } else if (value.is_number_integer()) {
            out = value.get<std::int64_t>();
        } else {
            return fail(path, "deve ser um inteiro");
        }
    }

    void read(const Json& value, const std::string& path, double& out) {
        if (!value.is_number()) return fail(path, "deve ser um número");
        out = value.get<double>();
    }

    void read(const Json& value, const std::string&, Json& out) { out = value; }

    void read(const Json& value, const std::string& path, ServicePath& out) {
        if (!value.is_string()) return fail(path, "deve ser um texto");
        out.value = value.get<std::string>();
        if (!out.value.starts_with('/')) fail(path, "deve começar com \"/\"");
    }

    void read(const Json& value, const std::string& path, std::shared_ptr<platform::Channel>& out) {
        ChannelRef named;
        read(value, path, named);
        if (failed()) return;
        if (invocation_.open_channel) out = invocation_.open_channel(named.id);
        if (!out) fail(path, "deve ser um canal");
    }

    void read(const Json& value, const std::string& path, ChannelRef& out) {
        const auto id = value.is_object() ? value.find("__velunorChannel") : value.end();
        if (!value.is_object() || id == value.end() || !id->is_number_integer() || id->get<std::int64_t>() < 0) {
            return fail(path, "deve ser um canal");
        }
        out.id = id->get<std::uint64_t>();
    }

    template <typename T>
    void read(const Json& value, const std::string& path, std::vector<T>& out) {
        if (!value.is_array()) return fail(path, "deve ser uma lista");
        out.clear();
        out.reserve(value.size());
        for (std::size_t i = 0; i < value.size() && !failed(); ++i) {
            T element{};
            read(value[i], path + "[" + std::to_string(i) + "]", element);
            out.push_back(std::move(element));
        }
    }

    std::string_view command_;
    const platform::Invocation& invocation_;
    std::optional<std::string> error_;
};

}  // namespace velunor::app
