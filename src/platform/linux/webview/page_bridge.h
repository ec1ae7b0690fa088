// The shell's end of the page bridge on WebKitGTK: turns a message a page posted into an
// Invocation whose Reply answers that message, and carries channel messages back to the page.
#pragma once

#include <functional>
#include <string>

#include <webkit2/webkit2.h>

#include "platform/bridge.h"

namespace velunor::platform::linux_desktop {

// Where pushes go: the page of the window with this label. Main loop only; a window that is
// gone drops the script.
class PageTarget {
public:
    virtual ~PageTarget() = default;
    virtual void evaluate_in(const std::string& window, const std::string& script) = 0;
};

// Answers every message: a page off the program's origin, a malformed, oversized or too deeply
// nested message, and one without the window's key (from a frame the page created) are refused
// here; everything else becomes one call of `on_invoke`. `target` outlives every reply.
void receive_page_message(PageTarget& target, const std::string& window, const std::string& key,
                          WebKitWebView* view,
                          JSCValue* message, WebKitScriptMessageReply* reply,
                          const std::function<void(Invocation)>& on_invoke);

}  // namespace velunor::platform::linux_desktop
