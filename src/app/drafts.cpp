/*
 * Keeps drafts in one JSON object that nests account, then conversation, then text. Reading and
 * changing both work on a copy taken from the store under one lock; a change edits the copy,
 * checks its size, and only then puts it back and saves. Both paths pass the account through
 * account_key, so they agree on its spelling.
 */
#include "app/drafts.h"

#include <algorithm>
#include <cctype>
#include <mutex>

#include "app/app_context.h"

namespace velunor::app {

namespace {

// Drafts of one account change one key of the file from several workers: each change is read,
// made and written whole under this lock.
std::mutex drafts_lock;

constexpr std::size_t kMaxAccountBytes = 320;  // the longest e-mail address

// Accepts "new" or 1 to 19 digits without a leading zero: "42" passes, "0", "007" and "-1" do not.
// set_draft refuses other keys, and get_drafts leaves out any found in the file.
bool is_conversation_key(const std::string& key) {
    if (key == kNewConversationDraft) return true;
    return !key.empty() && key.size() <= 19 && key[0] != '0' &&
           std::ranges::all_of(key, [](char c) { return c >= '0' && c <= '9'; });
}

// Addresses differ in case only as typed: the account is the same.
std::string account_key(const std::string& account) {
    std::string key = account;
    // The unsigned char parameter matters: tolower is undefined for the negative values a plain
    // char can hold for non-ASCII bytes.
    std::ranges::transform(key, key.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return key;
}

std::optional<std::string> refusal(const SetDraftArgs& args) {
    if (args.account.empty() || args.account.size() > kMaxAccountBytes) return "conta inválida";
    if (!is_conversation_key(args.conversation)) return "conversa inválida";
    if (args.text.size() > kMaxDraftBytes) return "O rascunho é grande demais para ser guardado.";
    return std::nullopt;
}

}  // namespace

void decode(Arguments& a, DraftsArgs& p) { a.required("account", p.account); }
void decode(Arguments& a, SetDraftArgs& p) {
    a.required("account", p.account).required("conversation", p.conversation).required("text", p.text);
}

// Every account's drafts under one key, so that the file's whole size can be bounded.
constexpr const char* kAccounts = "accounts";

Json all_drafts(platform::KeyValueStore& drafts) {
    Json all = drafts.get(kAccounts).value_or(Json::object());
    return all.is_object() ? all : Json::object();
}

void get_drafts(AppContext& app, DraftsArgs args, ReplyPtr reply) {
    Json answer = Json::object();
    if (auto drafts = app.stores.open(kDraftsFile)) {
        std::lock_guard lock(drafts_lock);
        const Json all = all_drafts(*drafts);
        auto kept = all.find(account_key(args.account));
        if (kept != all.end() && kept->is_object()) {
            for (const auto& [conversation, text] : kept->items()) {
                if (is_conversation_key(conversation) && text.is_string()) answer[conversation] = text;
            }
        }
    }
    reply->resolve(answer);
}

void set_draft(AppContext& app, SetDraftArgs args, ReplyPtr reply) {
    if (auto refused = refusal(args)) return reply->reject_message(*refused);
    auto drafts = app.stores.open(kDraftsFile);
    if (!drafts) return reply->reject_message("Não consegui guardar o rascunho.");
    const std::string account = account_key(args.account);
    std::lock_guard lock(drafts_lock);
    Json all = all_drafts(*drafts);
    // For a new account, operator[] adds a null entry, which the next line turns into an object;
    // an entry of any other type is replaced too.
    Json& kept = all[account];
    if (!kept.is_object()) kept = Json::object();
    if (args.text.empty()) {
        kept.erase(args.conversation);
    } else {
        kept[args.conversation] = args.text;
    }
    // Erasing leaves `kept` dangling, so nothing may use it from here on.
    if (kept.empty()) all.erase(account);
    // Measures the whole serialized value, where escapes count: a line feed is one byte in the
    // text but two here. Twelve drafts of 65536 bytes equal the 786432-byte cap before keys and
    // quotes, so at most eleven full ones fit. A refusal leaves the store as it was, because only
    // the copy has changed.
    if (all.dump().size() > kMaxDraftsFileBytes) {
        return reply->reject_message("O rascunho é grande demais para ser guardado.");
    }
    drafts->set(kAccounts, std::move(all));
    if (!drafts->save()) return reply->reject_message("Não consegui guardar o rascunho.");
    reply->resolve(nullptr);
}

}  // namespace velunor::app
