/*
 * Registers the handlers that list, create, show and delete the caller's conversations. Each
 * handler validates what it needs from the request, then does its work on the state inside one
 * store.read or store.write callback, and sends the reply after that callback has returned.
 * Results leave the callback as finished JSON or an error, so no pointer into the state escapes.
 * The handlers hold the service context by reference, so it must outlive the router.
 */
#include <algorithm>

#include "devservice/catalog.h"
#include "devservice/conversation_json.h"
#include "devservice/policy.h"
#include "devservice/routes.h"
#include "devservice/spending.h"
#include "devservice/strf.h"

namespace velunor::devservice {
namespace {

// Shared by the path check and the lookups, so a bad id, an unknown one and another user's
// conversation read the same.
constexpr const char* kNotFound = "Conversa não encontrada.";

}  // namespace

void add_conversation_routes(Router& router) {
    ServiceContext& ctx = router.context();

    router.get("/app/conversations", [&ctx](const httplib::Request&, httplib::Response& res, const Caller& caller) {
        json items = ctx.store.read([&](const State& s) {
            // Sorting pointers avoids copying whole conversations with their messages; they are
            // used only inside this callback.
            std::vector<const ConversationRecord*> mine;
            for (const auto& [id, c] : s.conversations)
                if (c.user_id == caller.user_id) mine.push_back(&c);
            std::sort(mine.begin(), mine.end(), [](const ConversationRecord* a, const ConversationRecord* b) {
                // Latest update first; on equal times the higher id wins, so 7 comes before 4 and
                // the order stays fixed.
                return a->updated_at != b->updated_at ? a->updated_at > b->updated_at : a->id > b->id;
            });
            json list = json::array();
            for (const auto* c : mine) list.push_back(conversation_summary_json(*c));
            return list;
        });
        reply_json(res, 200, {{"items", items}, {"total", items.size()}});
    });

    router.post("/app/conversations", [&ctx](const httplib::Request& req, httplib::Response& res, const Caller& caller) {
        auto body = body_object(req);
        if (!body) return reply_error(res, body.error());
        // Problems are gathered rather than returned one by one, so a missing model and a numeric
        // title are reported together.
        Problems problems;
        auto model_field = body->find("model");
        if (model_field == body->end()) problems.add(json::array({"body", "model"}), "campo obrigatório", "missing");
        else if (!model_field->is_string()) problems.add(json::array({"body", "model"}), "deve ser um texto", "string_type");
        auto title_field = body->find("title");
        if (title_field != body->end() && !title_field->is_null() && !title_field->is_string())
            problems.add(json::array({"body", "title"}), "deve ser um texto ou null", "string_type");
        if (!problems.empty()) return reply_error(res, problems.error());

        // Relies on the checks above: get<std::string> would throw on a value that is not a
        // string.
        std::string model_id = model_field->get<std::string>();
        const ModelInfo* model = find_model(model_id);
        if (!model) return reply_error(res, HttpError{400, strf("Modelo desconhecido: {}.", model_id)});

        auto created = ctx.store.write([&](State& s) -> Result<json> {
            // The policy is read in the same write that inserts the record, so both steps see the
            // same state. A refusal returns before an id is taken.
            if (!model_allowed(policy_of(s, caller.user_id), *model))
                return fail(403, strf("O modelo {} está bloqueado pelas regras de governança da conta.", model_id));
            ConversationRecord c;
            c.id = s.next.conversation++;
            c.user_id = caller.user_id;
            // An empty title is treated like a missing or null one: the field stays unset and the
            // summary shows null.
            if (title_field != body->end() && title_field->is_string() && !title_field->get<std::string>().empty())
                c.title = title_field->get<std::string>();
            c.model = model_id;
            c.created_at = c.updated_at = now();
            // Must come before the insertion, which moves the record's contents away.
            json summary = conversation_summary_json(c);
            s.conversations.emplace(c.id, std::move(c));
            return summary;
        });
        if (!created) return reply_error(res, created.error());
        reply_json(res, 201, *created);
    });

    router.get(R"(/app/conversations/(\d+))", [&ctx](const httplib::Request& req, httplib::Response& res, const Caller& caller) {
        auto id = path_id(req, 1, kNotFound);
        if (!id) return reply_error(res, id.error());
        auto detail = ctx.store.read([&](const State& s) -> Result<json> {
            const ConversationRecord* c = find_conversation(s, caller.user_id, *id);
            if (!c) return fail(404, kNotFound);
            return conversation_detail_json(s, *c);
        });
        if (!detail) return reply_error(res, detail.error());
        reply_json(res, 200, *detail);
    });

    router.del(R"(/app/conversations/(\d+))", [&ctx](const httplib::Request& req, httplib::Response& res, const Caller& caller) {
        auto id = path_id(req, 1, kNotFound);
        if (!id) return reply_error(res, id.error());
        auto deleted = ctx.store.write([&](State& s) -> Result<void> {
            // Ownership has to be settled first, because the erase below goes by id alone.
            if (!find_conversation(s, caller.user_id, *id)) return fail(404, kNotFound);
            s.conversations.erase(*id);
            // Attachments sit in their own map and refer back by conversation_id; without this
            // step they would outlive the conversation.
            std::erase_if(s.attachments, [&](const auto& entry) { return entry.second.conversation_id == *id; });
            return {};
        });
        if (!deleted) return reply_error(res, deleted.error());
        reply_no_content(res);
    });
}

}  // namespace velunor::devservice
