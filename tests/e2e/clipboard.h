// Reads the desktop's clipboard the way another program pasting would: by asking its owner.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace velunor::e2e {

// The CLIPBOARD selection of the current X display as UTF-8 text; nothing when no program owns
// it or its owner does not answer within a few seconds.
std::optional<std::string> clipboard_text();

// The clipboard's data for one target (a type name such as "x-kde-passwordManagerHint"), as
// bytes; nothing as above, or when the owner does not offer that target.
std::optional<std::string> clipboard_data(const std::string& target);

// The targets the clipboard's owner offers ("UTF8_STRING", ...); empty as above.
std::vector<std::string> clipboard_targets();

}  // namespace velunor::e2e
