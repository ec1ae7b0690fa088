// The generic binder between the command table and the handlers: decodes the arguments into
// the handler's params struct, refuses the call when they do not fit, and runs the body where
// the command's line says.
#pragma once

#include <string>
#include <utility>

#include "app/arguments.h"
#include "app/command_table.h"

namespace velunor::app {

using ReplyPtr = std::shared_ptr<platform::Reply>;

struct NoArgs {};
inline void decode(Arguments&, NoArgs&) {}

// The window whose page made the call: window commands act on it and nothing else.
struct Caller {
    std::string window;
};

template <typename Params>
using Handler = void (*)(AppContext&, const Caller&, Params, ReplyPtr);

// Handlers that do not care which window called.
template <typename Params>
using PlainHandler = void (*)(AppContext&, Params, ReplyPtr);

namespace detail {

template <typename Params, typename Body>
Command bind(std::string_view name, Runs runs, Body body, Callers callers) {
    return {name, runs, [name, runs, body](AppContext& app, const platform::Invocation& invocation) {
                Arguments arguments(name, invocation);
                Params params{};
                decode(arguments, params);
                if (arguments.failed()) {
                    invocation.reply->reject_message(*arguments.error());
                    return;
                }
                Caller caller{invocation.window};
                if (runs == Runs::sync) {
                    body(app, caller, std::move(params), invocation.reply);
                    return;
                }
                app.workers.post([&app, body, caller = std::move(caller), params = std::move(params),
                                  reply = invocation.reply]() mutable {
                    body(app, caller, std::move(params), std::move(reply));
                });
            },
            std::move(callers)};
}

}  // namespace detail

template <typename Params>
Command command(std::string_view name, Runs runs, Handler<Params> body, Callers callers = kEveryWindow) {
    return detail::bind<Params>(name, runs, body, std::move(callers));
}

template <typename Params>
Command command(std::string_view name, Runs runs, PlainHandler<Params> body, Callers callers = kEveryWindow) {
    return detail::bind<Params>(
        name, runs,
        [body](AppContext& app, const Caller&, Params params, ReplyPtr reply) {
            body(app, std::move(params), std::move(reply));
        },
        std::move(callers));
}

}  // namespace velunor::app
