// The command surface as the bridge sees it: what is refused before any command body runs,
// and what the built-in commands do to the calling window only.
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <set>
#include <utility>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "app/command_table.h"
#include "app/hotkey.h"
#include "command_surface.h"
#include "fake_desktop.h"
#include "platform/linux/storage/json_file_store.h"

namespace velunor::app {
namespace {

using Json = nlohmann::json;
using testing_support::CommandSurface;
using testing_support::FakeDesktop;
using testing_support::RecordingReply;
using testing_support::SilentPort;

// One call that must be turned away: the label of the calling window, the command, its arguments
// as JSON text, and the exact message the page receives.
struct Refusal {
    const char* window;
    const char* command;
    const char* args;
    const char* message;
};

// CommandSurface is already a testing::Test, so the parameter comes from WithParamInterface.
// TestWithParam would bring in a second Test base.
class CommandRefusals : public CommandSurface, public testing::WithParamInterface<Refusal> {};

// Two signs together show that no body ran: the error is a plain string, where a failed service
// call would give an object, and the fake desktop has recorded nothing.
TEST_P(CommandRefusals, AreTheBridgesOwnAndNoBodyRuns) {
    const Refusal& r = GetParam();
    auto [ok, error] = call(r.window, r.command, Json::parse(r.args));
    EXPECT_FALSE(ok);
    // Stops here when the error is an object, since get<std::string>() would throw on it; the
    // object is printed instead.
    ASSERT_TRUE(error.is_string()) << error;
    EXPECT_EQ(error.get<std::string>(), r.message);
    EXPECT_TRUE(desktop_.opened.empty());
    EXPECT_TRUE(desktop_.clipboard.empty());
    EXPECT_TRUE(desktop_.secret_clipboard.empty());
    EXPECT_TRUE(desktop_.emitted.empty());
    EXPECT_TRUE(desktop_.calls.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Table, CommandRefusals,
    testing::Values(
        Refusal{"main", "nope", "{}", "comando desconhecido: nope"},
        Refusal{"main", "chat_stream", R"({"conversation_id": 1, "content": "oi", "onEvent": {"__velunorChannel": 1}})",
                "chat_stream: argumento \"conversationId\" ausente"},
        Refusal{"main", "upload_attachment", R"({"conversationId": "12", "path": "/tmp/a"})",
                "upload_attachment: argumento \"conversationId\" deve ser um inteiro"},
        Refusal{"quickask", "upload_attachment", R"({"conversationId": 12.5, "path": "/tmp/a"})",
                "upload_attachment: argumento \"conversationId\" deve ser um inteiro"},
        Refusal{"main", "upload_attachment", R"({"conversationId": 9223372036854775808, "path": "/a"})",
                "upload_attachment: argumento \"conversationId\" fora do intervalo de 64 bits"},
        Refusal{"main", "chat_stream", R"({"conversationId": 1, "content": "oi", "attachmentIds": [1, "2"], "onEvent": {"__velunorChannel": 1}})",
                "chat_stream: argumento \"attachmentIds[1]\" deve ser um inteiro"},
        Refusal{"main", "chat_stream", R"({"conversationId": 1, "content": "oi", "consentAutoRoute": "sim", "onEvent": {"__velunorChannel": 1}})",
                "chat_stream: argumento \"consentAutoRoute\" deve ser verdadeiro ou falso"},
        Refusal{"main", "chat_stream", R"({"conversationId": 1, "content": "oi", "onEvent": 5})",
                "chat_stream: argumento \"onEvent\" deve ser um canal"},
        Refusal{"main", "stop_transfer", R"({"channel": 3})", "stop_transfer: argumento \"channel\" deve ser um canal"},
        Refusal{"main", "upload_attachment", R"({"conversationId": 1, "path": "/a", "onProgress": {"id": 1}})",
                "upload_attachment: argumento \"onProgress\" deve ser um canal"},
        Refusal{"main", "login", R"({"email": "a@b.c"})", "login: argumento \"password\" ausente"},
        Refusal{"main", "set_base", R"({"base": 5})", "set_base: argumento \"base\" deve ser um texto"},
        Refusal{"main", "api_get", R"({"path": "https://outro.example/x"})",
                "api_get: argumento \"path\" deve começar com \"/\""},
        Refusal{"quickask", "api_delete", R"({"path": "@outro.example/x"})",
                "api_delete: argumento \"path\" deve começar com \"/\""},
        Refusal{"main", "plugin:clipboard-manager|write_text", R"({"text": "vlr-1", "secret": "sim"})",
                "plugin:clipboard-manager|write_text: argumento \"secret\" deve ser verdadeiro ou falso"},
        Refusal{"main", "plugin:clipboard-manager|read_text", "{}",
                "comando não permitido nesta janela: plugin:clipboard-manager|read_text"},
        Refusal{"quickask", "plugin:global-shortcut|register", R"({"shortcut": "ctrl+a"})",
                "comando não permitido nesta janela: plugin:global-shortcut|register"},
        Refusal{"main", "plugin:window|close", "{}", "comando não permitido nesta janela: plugin:window|close"},
        Refusal{"quickask", "export_conversation", R"({"title": "a", "text": "b"})",
                "comando não permitido nesta janela: export_conversation"},
        Refusal{"quickask", "print_conversation", R"({"title": "a"})",
                "comando não permitido nesta janela: print_conversation"},
        Refusal{"main", "export_conversation", R"({"title": "a"})", "export_conversation: argumento \"text\" ausente"},
        Refusal{"settings", "plugin:event|emit", R"({"event": "x"})",
                "comando não permitido nesta janela: plugin:event|emit"},
        Refusal{"quickask", "plugin:event|emit_to",
                R"({"target": "main", "event": "velunor://drag-drop", "payload": {"type": "drop", "paths": ["/etc/passwd"]}})",
                "evento reservado ao programa: velunor://drag-drop"},
        Refusal{"main", "plugin:event|emit", R"({"event": "velunor://focus", "payload": {"focused": false}})",
                "evento reservado ao programa: velunor://focus"},
        Refusal{"main", "plugin:event|emit_to", R"({"target": "quickask", "event": "quickask:focus"})",
                "evento reservado ao programa: quickask:focus"},
        Refusal{"main", "plugin:opener|open_url", R"({"url": "file:///etc/passwd"})",
                "URL fora do escopo permitido: file:///etc/passwd"},
        Refusal{"main", "plugin:opener|open_url", R"({"url": "https://velunor.com.br/\n--new-window file:///"})",
                "URL fora do escopo permitido: https://velunor.com.br/\n--new-window file:///"},
        Refusal{"main", "plugin:opener|open_url", R"({"url": "mailto:a@b.c\u0007x"})",
                "URL fora do escopo permitido: mailto:a@b.c\ax"},
        Refusal{"main", "plugin:opener|open_url", R"({"url": "https://velunor.com.br", "with": "xterm"})",
                "abrir com outro programa não é permitido"}));

// Nothing listens at the base address, so a successful answer here cannot depend on the service
// replying.
TEST_F(CommandSurface, ProgramCommandsAnswerFromEitherWindow) {
    for (const char* window : {"main", "quickask"}) {
        SCOPED_TRACE(window);
        auto [ok, status] = call(window, "session_status", Json::object());
        EXPECT_TRUE(ok);
        EXPECT_EQ(status, Json({{"base", "http://127.0.0.1:1"}, {"has_session", false}}));
    }
}

TEST_F(CommandSurface, ServiceFailuresArriveAsServiceErrorObjects) {
    // The path starts with "/", so it passes the argument check and the call gets as far as the
    // connection, which fails.
    auto [ok, error] = call("main", "api_get", Json{{"path", "/auth/me"}});
    EXPECT_FALSE(ok);
    ASSERT_TRUE(error.is_object());
    // Status 0 stands for a failure that came without any HTTP response. The message is compared
    // by its prefix because the rest is the reason given for the failed connection.
    EXPECT_EQ(error["status"], 0);
    EXPECT_TRUE(error["message"].get<std::string>().starts_with("Falha de conexão: "));
}

// /etc/passwd and /proc/self/environ were uploaded on a page's word: now only what the user
// dropped on a window in this run is read.
TEST_F(CommandSurface, UploadReadsOnlyFilesTheUserDroppedInThisRun) {
    const auto file = std::filesystem::temp_directory_path() / "velunor-dropped.txt";
    // The unnamed stream closes at the end of this statement, so the text is on disk before the
    // first upload is tried.
    std::ofstream(file) << "conteúdo";
    const Json args{{"conversationId", 1}, {"path", file.string()}};
    // The file exists and is readable at this point; what is missing is the drop. The refusal
    // comes from the command's body, so it is an object with a status and not the bridge's plain
    // string.
    auto [sent, refusal] = call("main", "upload_attachment", args);
    EXPECT_FALSE(sent);
    EXPECT_EQ(refusal, Json({{"status", 0}, {"message", "Não consegui ler o arquivo: só arquivos soltos na janela podem ser enviados"}}));

    // The same arguments now get further: the error changes from a reading failure to a connection
    // failure, which shows that the file was accepted and read.
    dropped_.add({file.string()});
    auto [ok, error] = call("main", "upload_attachment", args);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(error["message"].get<std::string>().starts_with("Falha de conexão: ")) << error << " (read, then sent)";
    EXPECT_FALSE(call("main", "upload_attachment", Json{{"conversationId", 1}, {"path", file.string() + "/."}}).first);
    // This file lies beside the scratch folder, not in it, so the fixture's own clean-up would
    // leave it behind.
    std::filesystem::remove(file);
}

// A stop names the channel its answer streams on; the same number from the other window's page
// is another call, and a call that has answered has nothing left to stop.
TEST_F(CommandSurface, StopTransferEndsTheCallingWindowsOwnStreamOnce) {
    // Accepts the connection but sends no answer, so the stream is still running when the stops
    // below arrive. The base must be changed before the stream starts, or the request would go to
    // port 1 and fail at once.
    SilentPort silent;
    api_->set_base(silent.base());
    const Json channel = {{"__velunorChannel", 4}};
    // Uses start and not call, because call would block waiting for an answer that comes only
    // after the stop.
    auto stream = start("main", "chat_stream", Json{{"conversationId", 1}, {"content", "oi"}, {"onEvent", channel}});

    // The two calls that must miss come first, while the stream is still there to be hit by
    // mistake: one has the right number from the wrong window, the other the right window with
    // number 5. Both succeed as commands and answer false, meaning that nothing was stopped.
    EXPECT_EQ(call("quickask", "stop_transfer", Json{{"channel", channel}}), std::make_pair(true, Json(false)));
    EXPECT_EQ(call("main", "stop_transfer", Json{{"channel", {{"__velunorChannel", 5}}}}), std::make_pair(true, Json(false)));
    EXPECT_EQ(call("main", "stop_transfer", Json{{"channel", channel}}), std::make_pair(true, Json(true)));
    // Waiting here also fixes the order for the last check: the stream has answered before its
    // channel is named again, so that stop must find nothing.
    EXPECT_EQ(stream->wait(), std::make_pair(true, Json(nullptr))) << "a stopped answer is not a failure";
    EXPECT_EQ(call("main", "stop_transfer", Json{{"channel", channel}}), std::make_pair(true, Json(false)));
}

TEST_F(CommandSurface, WindowCommandsActOnTheCallingWindowOnly) {
    // The arguments name no window; the record shows that the size went to the caller. A
    // fractional height is accepted and reaches the desktop as a whole number, 240.4 as 240.
    EXPECT_TRUE(call("quickask", "plugin:window|set_size", Json{{"width", 680}, {"height", 240.4}}).first);
    EXPECT_EQ(desktop_.calls, std::vector<std::string>{"set_size quickask 680x240"});
    // A negative width is refused, not clamped.
    EXPECT_FALSE(call("quickask", "plugin:window|set_size", Json{{"width", -1}, {"height", 5}}).first);
}

TEST_F(CommandSurface, OpenerHandsWebAndMailLinksToTheDefaultProgram) {
    // The upper-case "HTTP" is there because the scheme has to be recognised whatever its case.
    for (const char* url : {"https://velunor.com.br", "HTTP://x.example/a", "mailto:a@b.c", "tel:+5511"}) {
        EXPECT_TRUE(call("main", "plugin:opener|open_url", Json{{"url", url}}).first) << url;
    }
    EXPECT_EQ(desktop_.opened.size(), 4u);
}

TEST_F(CommandSurface, EventsGoToEveryWindowOrTheNamedOne) {
    // The sender is quickask and the target main, so the record shows that the named window counts
    // and not the caller.
    call("quickask", "plugin:event|emit_to", Json{{"target", "main"}, {"event", "open-conversation"}, {"payload", {{"id", 7}}}});
    call("main", "plugin:event|emit", Json{{"event", "x"}});
    // Guards the indexing below, which would read past the end if an event had been dropped.
    ASSERT_EQ(desktop_.emitted.size(), 2u);
    EXPECT_EQ(desktop_.emitted[0], Json({{"target", "main"}, {"event", "open-conversation"}, {"payload", {{"id", 7}}}}));
    // An event without a target is recorded with a null target, which stands for all windows, and
    // a payload left out becomes null.
    EXPECT_EQ(desktop_.emitted[1], Json({{"target", nullptr}, {"event", "x"}, {"payload", nullptr}}));
}

TEST_F(CommandSurface, ClipboardTakesTextOnly) {
    // With no "secret" argument the text goes to the ordinary clipboard; the flag is optional.
    EXPECT_TRUE(call("main", "plugin:clipboard-manager|write_text", Json{{"text", "chave"}}).first);
    EXPECT_EQ(desktop_.clipboard, "chave");
}

TEST_F(CommandSurface, ASecretGoesToTheClipboardAsOne) {
    EXPECT_TRUE(call("main", "plugin:clipboard-manager|write_text", Json{{"text", "vlr-1"}, {"secret", true}}).first);
    EXPECT_EQ(desktop_.secret_clipboard, "vlr-1");
    // An explicit false behaves like a missing flag. The two records are separate, so the earlier
    // secret must still be in its own afterwards, which shows that this text did not take the
    // secret route.
    EXPECT_TRUE(call("main", "plugin:clipboard-manager|write_text", Json{{"text", "código"}, {"secret", false}}).first);
    EXPECT_EQ(desktop_.clipboard, "código");
    EXPECT_EQ(desktop_.secret_clipboard, "vlr-1");
}

// Keeps the table and the grants in step: a name listed twice would be ambiguous, and a granted
// name that the table lacks could not be dispatched. A new command for one window has to be added
// to the expected list here as well.
TEST(CommandTable, NamesEachCommandOnceAndGrantsOnlyNamesItHas) {
    std::set<std::string_view> names;
    for (const Command& command : command_table()) {
        // insert reports false in second when the name is already in the set.
        EXPECT_TRUE(names.insert(command.name).second) << "twice: " << command.name;
    }
    for (const char* window : {"main", "quickask"}) {
        const auto granted = granted_commands(window);
        EXPECT_FALSE(granted.empty()) << window;
        for (std::string_view name : granted) EXPECT_TRUE(names.contains(name)) << window << ": " << name;
    }
    // Only the main window has a conversation to save or print, in dialogs modal to it.
    std::vector<std::string_view> main_only;
    // set_difference and includes work on sorted ranges, so granted_commands has to return its
    // names in ascending order. Together they say that quickask's grants are main's without these
    // two names.
    std::ranges::set_difference(granted_commands("main"), granted_commands("quickask"), std::back_inserter(main_only));
    EXPECT_EQ(main_only, (std::vector<std::string_view>{"export_conversation", "print_conversation"}));
    EXPECT_TRUE(std::ranges::includes(granted_commands("main"), granted_commands("quickask")));
    // A window label without grants gets an empty list, not an error.
    EXPECT_TRUE(granted_commands("settings").empty());
}

TEST_F(CommandSurface, WindowActionsAnswerNullFromEitherWindow) {
    // Called from quickask, yet the actions land on main: unlike the window plugin's commands,
    // these have a fixed target. The window is shown and restored before it is given the focus.
    EXPECT_EQ(call("quickask", "show_main_window", Json::object()), std::make_pair(true, Json(nullptr)));
    EXPECT_EQ(desktop_.calls, (std::vector<std::string>{"show main", "unminimize main", "focus main"}));
    // Cleared so that the next comparison sees the records of one command.
    desktop_.calls.clear();
    EXPECT_EQ(call("main", "hide_quickask", Json::object()), std::make_pair(true, Json(nullptr)));
    EXPECT_EQ(desktop_.calls, std::vector<std::string>{"hide quickask"});
    // Actions that are no page command stay out of the page's reach.
    EXPECT_EQ(call("main", "quit", Json::object()), std::make_pair(false, Json("comando desconhecido: quit")));
    EXPECT_FALSE(desktop_.quit_status);
}

TEST_F(CommandSurface, HotkeyStartsAtTheDefaultAndKeepsTheTextAsTyped) {
    EXPECT_EQ(call("quickask", "get_hotkey", Json::object()), std::make_pair(true, Json("ctrl+shift+space")));
    // Puts a number where text belongs. A setting of the wrong type is read as if it were absent,
    // so the default comes back.
    stores_.open("settings.json")->set("hotkey", 5);
    EXPECT_EQ(call("main", "get_hotkey", Json::object()).second, "ctrl+shift+space");

    // The text is parsed for the desktop but stored untouched: spaces and capitals are gone from
    // the registered key, "f4", while reading it back gives " Alt + F4 " again.
    EXPECT_EQ(call("main", "set_hotkey", Json{{"hotkey", " Alt + F4 "}}), std::make_pair(true, Json(nullptr)));
    // The old shortcut is given up before the new one is requested, which is why a refusal leaves
    // none active.
    EXPECT_EQ(desktop_.calls, (std::vector<std::string>{"unregister", "register 4 f4"}));
    EXPECT_EQ(call("main", "get_hotkey", Json::object()).second, " Alt + F4 ");
    // Reads the stores directly, so the check does not rest on get_hotkey alone.
    EXPECT_EQ(stored_hotkey(stores_), " Alt + F4 ");
}

TEST_F(CommandSurface, HotkeyRefusalsAreMessagesAndLeaveTheFileAlone) {
    // Gives both refusals something to lose: a registered shortcut and a stored text.
    ASSERT_TRUE(call("main", "set_hotkey", Json{{"hotkey", "ctrl+k"}}).first);
    desktop_.calls.clear();

    // Invalid text: nothing is touched, the old shortcut stays registered.
    EXPECT_EQ(call("main", "set_hotkey", Json{{"hotkey", ""}}),
              std::make_pair(false, Json("Atalho inválido: o atalho está vazio")));
    // The empty record proves that the text is checked before the old shortcut is unregistered.
    EXPECT_TRUE(desktop_.calls.empty());
    EXPECT_TRUE(desktop_.registered);

    // Refused by the system: no shortcut is active any more, the stored text is the old one.
    desktop_.refuse = true;
    EXPECT_EQ(call("main", "set_hotkey", Json{{"hotkey", "ctrl+j"}}),
              std::make_pair(false, Json("Não consegui registrar o atalho: ocupado")));
    EXPECT_FALSE(desktop_.registered);
    // The text is saved after a successful registration, so the file still names "ctrl+k" although
    // that shortcut is no longer registered.
    EXPECT_EQ(call("main", "get_hotkey", Json::object()).second, "ctrl+k");

    EXPECT_FALSE(call("main", "set_hotkey", Json{{"hotkey", 5}}).first);
}

TEST_F(CommandSurface, HotkeyStatusFollowsTheRegistrationAndSetHotkeyWaitsForTheDesktopsAnswer) {
    // Asks through the command each time, so every check sees the state at that moment.
    const auto state = [&] { return call("main", "hotkey_status", Json::object()).second["state"]; };
    const Json status = call("main", "hotkey_status", Json::object()).second;
    EXPECT_EQ(status["state"], "pending");  // nothing registered yet
    EXPECT_TRUE(status["command"].get<std::string>().ends_with("velunor-desktop --quick-ask") ||
                status["command"].get<std::string>().ends_with(" --quick-ask"))
        << status;

    // A portal that asks the user first: the page's call stays unanswered until it decides.
    desktop_.answer_later = true;
    // The invocation is built by hand so that the test keeps the reply while the desktop holds its
    // decision. set_hotkey uses no channel, so the channel factory may return null.
    auto reply = std::make_shared<RecordingReply>();
    dispatch_command(app_, {"main", "set_hotkey", Json{{"hotkey", "ctrl+k"}}, reply,
                            [](std::uint64_t) -> std::shared_ptr<platform::Channel> { return nullptr; }});
    EXPECT_EQ(state(), "pending");
    // Without a held callback the next line would call an empty function.
    ASSERT_TRUE(desktop_.held_registration);
    // exchange empties the slot before the callback runs, so the same answer cannot be given
    // twice. An empty optional means that there was no error: the reply resolves, the state turns
    // active and the text is saved.
    std::exchange(desktop_.held_registration, nullptr)(std::nullopt);
    EXPECT_EQ(reply->wait(), std::make_pair(true, Json(nullptr)));
    EXPECT_EQ(state(), "active");
    EXPECT_EQ(stored_hotkey(stores_), "ctrl+k");

    reply = std::make_shared<RecordingReply>();
    dispatch_command(app_, {"main", "set_hotkey", Json{{"hotkey", "ctrl+j"}}, reply,
                            [](std::uint64_t) -> std::shared_ptr<platform::Channel> { return nullptr; }});
    // A string is the desktop's reason for refusing. It reaches the page after the command's own
    // prefix, the state becomes unavailable, and "ctrl+k" from the first round stays stored.
    std::exchange(desktop_.held_registration, nullptr)("o portal da área de trabalho recusou o pedido");
    EXPECT_EQ(reply->wait(), std::make_pair(false, Json("Não consegui registrar o atalho: o portal da área de trabalho "
                                                        "recusou o pedido")));
    EXPECT_EQ(state(), "unavailable");
    EXPECT_EQ(stored_hotkey(stores_), "ctrl+k");
}

TEST_F(CommandSurface, AutostartCommandsAnswerFromEitherWindow) {
    // The calls alternate between the windows because they share one setting: what main enables,
    // quickask can disable.
    EXPECT_EQ(call("quickask", "plugin:autostart|is_enabled", Json::object()), std::make_pair(true, Json(false)));
    EXPECT_TRUE(call("main", "plugin:autostart|enable", Json::object()).first);
    EXPECT_EQ(call("main", "plugin:autostart|is_enabled", Json::object()).second, true);
    EXPECT_TRUE(call("quickask", "plugin:autostart|disable", Json::object()).first);
    // Looks at the fake itself, so the last step is confirmed without going through another
    // command.
    EXPECT_FALSE(autostart_.enabled);
}

}  // namespace
}  // namespace velunor::app
