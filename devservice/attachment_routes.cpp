/*
 * Serves the upload, cost estimate and removal of a conversation's attachments. An upload is read
 * at the configured pace before its path, conversation and form are judged; the file is then
 * classified, and the record keeps its details and, for text, an excerpt, but not the whole file.
 * Each handler checks inside a store callback that the conversation belongs to the caller, and
 * looks attachments up by user and conversation as well as by id. An attachment can be removed
 * until a message refers to it.
 */
#include <optional>

#include "devservice/attachment_kind.h"
#include "devservice/catalog.h"
#include "devservice/conversation_json.h"
#include "devservice/read_pace.h"
#include "devservice/routes.h"
#include "devservice/strf.h"
#include "devservice/text_util.h"

namespace velunor::devservice {
namespace {

constexpr const char* kConversationNotFound = "Conversa não encontrada.";
constexpr const char* kAttachmentNotFound = "Anexo não encontrado nesta conversa.";
// Enough of a text file for an answer to quote it; the rest is not kept.
constexpr std::size_t kExcerptBytes = 64 * 1024;

// The client quotes the file name and escapes backslashes, quotes and line breaks with a backslash.
std::string unescape_file_name(std::string_view quoted) {
    std::string out;
    for (std::size_t i = 0; i < quoted.size(); ++i) {
        // Skips the backslash and keeps the character after it, so an escaped backslash becomes
        // one. A lone backslash at the very end has nothing to escape and is kept.
        if (quoted[i] == '\\' && i + 1 < quoted.size()) ++i;
        out.push_back(quoted[i]);
    }
    return out;
}

std::string excerpt_of(std::string_view content) {
    if (content.size() <= kExcerptBytes) return std::string(content);
    // content[cut] is the first byte left out. If it is a continuation byte, the cut would split a
    // character, so it moves back to that character's lead byte. With a two-byte character at
    // 65535 and 65536, the excerpt ends up 65,535 bytes long.
    std::size_t cut = kExcerptBytes;
    while (cut > 0 && (static_cast<unsigned char>(content[cut]) & 0xc0) == 0x80) --cut;
    return std::string(content.substr(0, cut));
}

// An upload's form as it arrived: the "file" part, if any, and its bytes.
struct ReceivedForm {
    // Describes the part (name, file name, type); its bytes are gathered in content. Stays empty
    // when no part is called "file".
    std::optional<httplib::MultipartFormData> file;
    std::string content;
    // Once set, content has been emptied, so this must be tested before content is used; otherwise
    // the file would pass for an empty one.
    bool too_large = false;
    // False when the client left, the form was malformed or the service is stopping.
    bool complete = false;
};

// Reads the body at the configured rate. A client that leaves midway ends the read; nothing of
// its file is kept.
ReceivedForm receive_form(const httplib::Request& req, const httplib::ContentReader& reader,
                          const ServiceContext& ctx) {
    ReceivedForm form;
    ReadPace pace(ctx.config.upload_rate, ctx.stopping);
    // A body that is not multipart is still read to its end, but nothing is kept. With file unset,
    // the upload handler then answers that the field is missing.
    if (!req.is_multipart_form_data()) {
        form.complete = reader([&](const char*, std::size_t length) { return pace.took(length); });
        return form;
    }
    bool in_file = false;
    form.complete = reader(
        [&](const httplib::MultipartFormData& part) {
            // Runs at the start of each part, and in_file tells the data callback below whose
            // bytes it gets. Only the first "file" part counts; a second one is read but ignored.
            in_file = part.name == "file" && !form.file;
            if (in_file) form.file = part;
            return true;
        },
        [&](const char* data, std::size_t length) {
            // Past the limit the rest is read and dropped (the server's payload limit bounds it).
            if (in_file && !form.too_large) {
                // Tested before appending, so content never grows past the limit. A file of
                // exactly max_upload_bytes is accepted.
                if (form.content.size() + length > ctx.config.max_upload_bytes) {
                    form.too_large = true;
                    form.content.clear();
                } else {
                    form.content.append(data, length);
                }
            }
            // Dropped bytes count towards the pace too. Returning false stops the reader, which
            // leaves complete false.
            return pace.took(length);
        });
    return form;
}

// A template so that one lookup serves both store callbacks: a const State gives a const pointer,
// a writable State a mutable one. Another user's attachment, or one from another conversation,
// gives null just like an unknown id, so the reply does not reveal that it exists.
template <class S>
auto find_attachment(S& s, std::int64_t user_id, std::int64_t conversation_id, std::int64_t id)
    -> decltype(&s.attachments.begin()->second) {
    auto it = s.attachments.find(id);
    if (it == s.attachments.end() || it->second.user_id != user_id || it->second.conversation_id != conversation_id)
        return nullptr;
    return &it->second;
}

}  // namespace

std::string upload_limit_text(std::size_t max_bytes) {
    // Whole mebibytes print as a plain number: 10,485,760 bytes gives "10 MB". Other limits go
    // through pt_size, since the integer division would round them down.
    return strf("O arquivo passa do limite de {} por anexo.",
                       max_bytes % (1024 * 1024) == 0 ? strf("{} MB", max_bytes / (1024 * 1024))
                                                      : pt_size(static_cast<std::int64_t>(max_bytes)));
}

void add_attachment_routes(Router& router) {
    ServiceContext& ctx = router.context();

    router.post_reading(R"(/app/conversations/(\d+)/attachments)", [&ctx](const httplib::Request& req,
                                                                         httplib::Response& res,
                                                                         const httplib::ContentReader& reader,
                                                                         const Caller& caller) {
        // The body is read first, whatever the answer, so that the connection stays in step.
        ReceivedForm form = receive_form(req, reader, ctx);
        // The server refuses a body past its payload limit (413) without reading it.
        if (!form.complete && res.status == 413)
            return reply_error(res, HttpError{413, upload_limit_text(ctx.config.max_upload_bytes)});
        if (!form.complete) return reply_error(res, HttpError{400, "Envio interrompido."});
        auto conversation_id = path_id(req, 1, kConversationNotFound);
        if (!conversation_id) return reply_error(res, conversation_id.error());
        // Comes before the checks on the file, so a missing conversation is reported as 404 even
        // when the file is also too large or absent.
        bool exists = ctx.store.read([&](const State& s) {
            return find_conversation(s, caller.user_id, *conversation_id) != nullptr;
        });
        if (!exists) return reply_error(res, HttpError{404, kConversationNotFound});
        if (form.too_large) return reply_error(res, HttpError{413, upload_limit_text(ctx.config.max_upload_bytes)});
        if (!form.file) {
            Problems problems;
            problems.add(json::array({"body", "file"}), "envie o arquivo como multipart/form-data no campo file",
                         "missing");
            return reply_error(res, problems.error());
        }
        const httplib::MultipartFormData& file = *form.file;

        AttachmentRecord a;
        a.conversation_id = *conversation_id;
        a.user_id = caller.user_id;
        // Sanitizing comes after unescaping so that it covers the final form of the name, which is
        // stored and later sent as JSON, where text must be valid UTF-8.
        a.file_name = sanitize_utf8(unescape_file_name(file.filename));
        if (a.file_name.empty()) a.file_name = "arquivo";
        a.content_type = file.content_type.empty() ? "application/octet-stream" : file.content_type;
        a.kind = attachment_kind(a.file_name, a.content_type, form.content);
        a.size_bytes = static_cast<std::int64_t>(form.content.size());
        // attachment_kind checks the first 64 KiB for valid UTF-8, the same length as
        // kExcerptBytes. If the excerpt grew beyond that sample, it could hold bytes that were
        // never checked.
        if (a.kind == "text") a.text_excerpt = excerpt_of(form.content);
        a.created_at = now();

        auto stored = ctx.store.write([&](State& s) -> Result<json> {
            // The conversation may have been deleted while the file was arriving.
            if (!find_conversation(s, caller.user_id, *conversation_id)) return fail(404, kConversationNotFound);
            // The id is taken only after the conversation check, so a refused upload uses up no
            // number.
            a.id = s.next.attachment++;
            // Must be built before the record is moved into the map, which leaves the strings of a
            // unspecified.
            json info = attachment_json(a);
            s.attachments.emplace(a.id, std::move(a));
            return info;
        });
        if (!stored) return reply_error(res, stored.error());
        reply_json(res, 201, *stored);
    });

    router.get(R"(/app/conversations/(\d+)/attachments/(\d+)/estimate)", [&ctx](const httplib::Request& req,
                                                                               httplib::Response& res,
                                                                               const Caller& caller) {
        auto conversation_id = path_id(req, 1, kConversationNotFound);
        if (!conversation_id) return reply_error(res, conversation_id.error());
        auto attachment_id = path_id(req, 2, kAttachmentNotFound);
        if (!attachment_id) return reply_error(res, attachment_id.error());
        if (!req.has_param("model")) {
            Problems problems;
            problems.add(json::array({"query", "model"}), "campo obrigatório", "missing");
            return reply_error(res, problems.error());
        }
        std::string model_id = req.get_param_value("model");
        const ModelInfo* model = find_model(model_id);
        if (!model) return reply_error(res, HttpError{404, strf("Modelo desconhecido: {}.", model_id)});

        // Returns a copy of the record, so the estimate below needs no pointer into the store once
        // the callback has ended.
        auto found = ctx.store.read([&](const State& s) -> Result<AttachmentRecord> {
            if (!find_conversation(s, caller.user_id, *conversation_id)) return fail(404, kConversationNotFound);
            const AttachmentRecord* a = find_attachment(s, caller.user_id, *conversation_id, *attachment_id);
            if (!a) return fail(404, kAttachmentNotFound);
            return *a;
        });
        if (!found) return reply_error(res, found.error());
        CostRange range = estimate_cost(*model, found->kind, found->size_bytes);
        // The same test that estimate_cost makes, so this flag always agrees with whether the
        // price includes extraction.
        bool extraction = !model_reads(*model, found->kind);
        json answer{{"brl_low", range.brl_low},
                    {"brl_high", range.brl_high},
                    {"currency", "BRL"},
                    {"model", model_id},
                    {"needs_extraction", extraction}};
        // Present only when extraction is needed; clients should go by needs_extraction and not
        // expect this field otherwise.
        if (extraction) answer["ocr_model"] = kOcrModel;
        reply_json(res, 200, answer);
    });

    router.del(R"(/app/conversations/(\d+)/attachments/(\d+))", [&ctx](const httplib::Request& req,
                                                                      httplib::Response& res, const Caller& caller) {
        auto conversation_id = path_id(req, 1, kConversationNotFound);
        if (!conversation_id) return reply_error(res, conversation_id.error());
        auto attachment_id = path_id(req, 2, kAttachmentNotFound);
        if (!attachment_id) return reply_error(res, attachment_id.error());
        // The checks and the erase share one write callback, so the removal acts on the same state
        // that was checked.
        auto removed = ctx.store.write([&](State& s) -> Result<void> {
            if (!find_conversation(s, caller.user_id, *conversation_id)) return fail(404, kConversationNotFound);
            AttachmentRecord* a = find_attachment(s, caller.user_id, *conversation_id, *attachment_id);
            if (!a) return fail(404, kAttachmentNotFound);
            // Reached only for the caller's own attachment, so the 409 tells other users nothing.
            // A set message_id means a message already refers to the record, and erasing it would
            // leave that reference dangling.
            if (a->message_id)
                return fail(409, "Este anexo já foi enviado numa mensagem e não pode mais ser removido.");
            s.attachments.erase(*attachment_id);
            return {};
        });
        if (!removed) return reply_error(res, removed.error());
        reply_no_content(res);
    });
}

}  // namespace velunor::devservice
