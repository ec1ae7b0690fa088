// The generic binder between the command table and the handlers: decodes the arguments into
// the handler's params struct, refuses the call when they do not fit, and runs the body where
// the command's line says.
#pragma once

#include <utility>

#include "app/arguments.h"
#include "app/command_table.h"

namespace velunor::app {

using ReplyPtr = std::shared_ptr<platform::Reply>;

struct NoArgs {};
inline void decode(Arguments&, NoArgs&) {}

template <typename Params>
Command command(std::string_view name, Runs runs, void (*body)(AppContext&, Params, ReplyPtr)) {
    return {name, runs, [name, runs, body](AppContext& app, const platform::Invocation& invocation) {
                Arguments arguments(name, invocation);
                Params params{};
                decode(arguments, params);
                if (arguments.failed()) {
                    invocation.reply->reject_message(*arguments.error());
                    return;
                }
                if (runs == Runs::sync) {
                    body(app, std::move(params), invocation.reply);
                    return;
                }
                app.workers.post([&app, body, params = std::move(params),
                                  reply = invocation.reply]() mutable {
                    body(app, std::move(params), std::move(reply));
                });
            }};
}

}  // namespace velunor::app
