// The decoder of the pages' bridge messages against any text: it answers every message, and
// whatever it accepts can be written out again (which is recursive) without harm.
#include <cstdlib>
#include <string_view>

#include "platform/bridge.h"
#include "platform/linux/webview/page_envelope.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace velunor::platform;
    using linux_desktop::parse_page_message;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto message = parse_page_message(text);
    if (!message) {
        if (message.error().empty()) std::abort();
        return 0;
    }
    if (!message->args.is_object()) std::abort();
    const std::string written = json_text(message->args);
    if (written.empty()) std::abort();
    return 0;
}
