// The CLIPBOARD selection: ordinary text, and secrets (a new API key) that no clipboard history
// keeps and that do not outstay their use. Main loop only.
#pragma once

#include <chrono>
#include <string>

namespace velunor::platform::linux_desktop {

// How long a secret stays on the clipboard, unless something else is put there first.
inline constexpr std::chrono::seconds kSecretOnClipboard{45};

// Offers the text and hands it to the clipboard manager, so that it outlives the program.
void write_clipboard_text(const std::string& text);

// Offers the text marked as a password manager marks a secret ("x-kde-passwordManagerHint":
// "secret"), so clipboard managers leave it out of their history, never hands it to the clipboard
// manager, and takes it off the clipboard after `lifetime` if the program still owns it then.
void write_clipboard_secret(const std::string& text, std::chrono::milliseconds lifetime = kSecretOnClipboard);

}  // namespace velunor::platform::linux_desktop
