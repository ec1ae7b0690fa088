// Reads the desktop's clipboard the way another program pasting would: by asking its owner.
#pragma once

#include <optional>
#include <string>

namespace velunor::e2e {

// The CLIPBOARD selection of the current X display as UTF-8 text; nothing when no program owns
// it or its owner does not answer within a few seconds.
std::optional<std::string> clipboard_text();

}  // namespace velunor::e2e
