#include <glib.h>

#include "platform/dispatch.h"

namespace velunor::platform {

void dispatch(std::function<void()> task) {
    // An idle source rather than g_main_context_invoke: invoke would run inline on the main
    // thread and overtake tasks queued before it.
    auto* owned = new std::function<void()>(std::move(task));
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
        },
        owned, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

}  // namespace velunor::platform
