// A conversation taken out of the program: to a Markdown file the user chooses in the desktop's
// save dialog, or to the print dialog. The page composes the file's text and lays the
// conversation out for printing; the shell asks the user and writes. Main window only.
#pragma once

#include <string>
#include <string_view>

#include "app/command_binding.h"

namespace velunor::app {

// The name the dialogs propose: the title cut to one file name (no "/", NUL or other control
// character, no spaces at its ends, at most 255 bytes with `extension`, cut between characters)
// and "Sem título" when nothing of it is left, then `extension`. The page's title cannot name
// another folder.
std::string file_name_for(const std::string& title, std::string_view extension);

struct ExportArgs {
    std::string title;  // as the conversation list shows it
    std::string text;   // the file's content
};
struct PrintArgs {
    std::string title;  // names the PDF that printing to a file proposes
};
void decode(Arguments& a, ExportArgs& p);
void decode(Arguments& a, PrintArgs& p);

// Asks where to save, proposing "<title>.md", then writes the text there whole (on a worker). Resolves with the path
// written, or null when the user cancelled; rejects with "Não consegui salvar o arquivo: …" and
// the system's reason, leaving nothing of the text behind.
void export_conversation(AppContext& app, const Caller& caller, ExportArgs args, ReplyPtr reply);

// The print dialog for the calling window's page, printing to a file proposing "<title>.pdf".
// Resolves with null once the dialog was cancelled or printing ended (the page may lay itself
// out for the screen again then); rejects with "Não consegui imprimir a conversa: …".
void print_conversation(AppContext& app, const Caller& caller, PrintArgs args, ReplyPtr reply);

}  // namespace velunor::app
