// A conversation taken out of the program: to a Markdown file the user chooses in the desktop's
// save dialog, or to the print dialog. The page composes the file's text and lays the
// conversation out for printing; the shell asks the user and writes. Main window only.
#pragma once

#include <string>

#include "app/command_binding.h"

namespace velunor::app {

// The name the save dialog proposes: "<title>.md", the title cut to one file name (no "/", NUL
// or other control character, no spaces at its ends, at most 255 bytes in all, cut between
// characters) and "Sem título" when nothing of it is left. The page's title cannot name another
// folder.
std::string export_file_name(const std::string& title);

struct ExportArgs {
    std::string title;  // as the conversation list shows it
    std::string text;   // the file's content
};
void decode(Arguments& a, ExportArgs& p);

// Asks where to save, then writes the text there whole (on a worker). Resolves with the path
// written, or null when the user cancelled; rejects with "Não consegui salvar o arquivo: …" and
// the system's reason, leaving nothing of the text behind.
void export_conversation(AppContext& app, const Caller& caller, ExportArgs args, ReplyPtr reply);

// The print dialog for the calling window's page. Resolves with null once the dialog was
// cancelled or printing ended (the page may lay itself out for the screen again then); rejects
// with "Não consegui imprimir a conversa: …".
void print_conversation(AppContext& app, const Caller& caller, NoArgs, ReplyPtr reply);

}  // namespace velunor::app
