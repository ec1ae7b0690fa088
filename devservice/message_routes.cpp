/*
 * Takes a chat message, answers it as a stream and records the exchange afterwards. The request
 * passes through message_body for its form and prepare_turn for everything that depends on the
 * state; the result is a Turn that owns its data, so writing and streaming the answer need no lock
 * on the store. When the stream reports its outcome, record_turn opens the store once more and
 * saves messages, attachment links and usage together. The state may have changed in between, so
 * record_turn looks everything up again.
 */
#include <algorithm>
#include <fstream>
#include <iterator>

#include "devservice/attachment_kind.h"
#include "devservice/catalog.h"
#include "devservice/chat_turn.h"
#include "devservice/conversation_json.h"
#include "devservice/policy.h"
#include "devservice/routes.h"
#include "devservice/spending.h"
#include "devservice/strf.h"
#include "devservice/text_util.h"

namespace velunor::devservice {
namespace {

constexpr const char* kNotFound = "Conversa não encontrada.";
constexpr std::size_t kMaxContentChars = 100'000;
// The instructions the service adds to every prompt.
constexpr std::int64_t kSystemPromptTokens = 60;

// The checked form of the request body; attachment_ids holds each id once, in the order first
// given.
struct MessageBody {
    std::string content;
    std::vector<std::int64_t> attachment_ids;
    bool consent_auto_route = false;
};

// Goes through all fields before failing, so one 422 can list several problems at once. Null
// counts as absent for attachment_ids and consent_auto_route, but content must be a text, even if
// an empty one.
Result<MessageBody> message_body(const json& body) {
    Problems problems;
    MessageBody out;
    if (auto it = body.find("content"); it == body.end()) {
        problems.add(json::array({"body", "content"}), "campo obrigatório", "missing");
    } else if (!it->is_string()) {
        problems.add(json::array({"body", "content"}), "deve ser um texto", "string_type");
    } else if (utf8_length(it->get<std::string>()) > kMaxContentChars) {
        problems.add(json::array({"body", "content"}), "no máximo 100.000 caracteres", "string_too_long");
    } else {
        out.content = sanitize_utf8(it->get<std::string>());
    }
    if (auto it = body.find("attachment_ids"); it != body.end() && !it->is_null()) {
        if (!it->is_array()) {
            problems.add(json::array({"body", "attachment_ids"}), "deve ser uma lista de ids", "list_type");
        } else {
            for (std::size_t i = 0; i < it->size(); ++i) {
                const json& id = (*it)[i];
                // Ids are stored signed, so an unsigned value above the signed maximum is refused
                // before the conversion could turn it negative.
                if (!is_integer(id) || (id.is_number_unsigned() && id.get<std::uint64_t>() > INT64_MAX)) {
                    problems.add(json::array({"body", "attachment_ids", i}), "deve ser um número inteiro", "int_type");
                    continue;
                }
                auto value = id.get<std::int64_t>();
                // Repeated ids are dropped: [7, 3, 7] becomes [7, 3]. Otherwise the same file
                // would be counted twice in the prompt and its cost.
                if (std::find(out.attachment_ids.begin(), out.attachment_ids.end(), value) == out.attachment_ids.end())
                    out.attachment_ids.push_back(value);
            }
        }
    }
    if (auto it = body.find("consent_auto_route"); it != body.end() && !it->is_null()) {
        if (!it->is_boolean())
            problems.add(json::array({"body", "consent_auto_route"}), "deve ser verdadeiro ou falso", "bool_type");
        else
            out.consent_auto_route = it->get<bool>();
    }
    // A message may consist of files alone. The test waits until nothing else is wrong, since a
    // missing content would otherwise be reported a second time as empty.
    if (problems.empty() && trim(out.content).empty() && out.attachment_ids.empty())
        problems.add(json::array({"body", "content"}), "a mensagem está vazia", "string_too_short");
    if (!problems.empty()) return std::unexpected(problems.error());
    return out;
}

// Everything the answer needs, copied out of the state so that no lock is held while it streams.
struct Turn {
    // Not owned. find_model is given no State, so this pointer does not depend on the store
    // staying locked.
    const ModelInfo* model = nullptr;
    AnswerRequest request;
    std::vector<std::int64_t> attachment_ids;
    std::int64_t prompt_tokens = 0;
    // Files that go through the extraction model first: kind and size of each.
    std::vector<std::pair<std::string, std::int64_t>> extractions;
};

// Builds the detail of the 409 that asks the user to agree to the extraction model, with a cost
// estimate for each file. The records are only borrowed from the state, so what is needed is
// copied into the JSON.
json consent_request(const ModelInfo& model, const std::vector<const AttachmentRecord*>& unreadable) {
    json attachments = json::array();
    for (const auto* a : unreadable) {
        CostRange range = estimate_cost(model, a->kind, a->size_bytes);
        attachments.push_back({{"id", a->id},
                               {"file_name", a->file_name},
                               {"size_bytes", a->size_bytes},
                               {"content_type", a->content_type},
                               {"estimate", {{"brl_low", range.brl_low}, {"brl_high", range.brl_high}}}});
    }
    return {{"needs_consent", true},
            {"current_model", model.id},
            {"ocr_model", kOcrModel},
            {"attachments", std::move(attachments)},
            {"message", strf("O modelo {} não lê esse tipo de arquivo diretamente.", model.id)}};
}

// Decides whether the turn may go ahead and gathers its data, without changing the state. Checks
// run from the existence of things to policy and spending, with consent last, so the user is asked
// to agree only when nothing else stands in the way.
Result<Turn> prepare_turn(const State& s, const Caller& caller, std::int64_t conversation_id, const MessageBody& body) {
    const ConversationRecord* c = find_conversation(s, caller.user_id, conversation_id);
    if (!c) return fail(404, kNotFound);
    Turn turn;
    turn.model = find_model(c->model);
    if (!turn.model) return fail(409, strf("O modelo {} desta conversa não está mais disponível.", c->model));

    // These pointers lead into the state and hold only while the surrounding read lasts, which is
    // why names, sizes and excerpts are copied into the Turn further down.
    std::vector<const AttachmentRecord*> attachments;
    for (auto id : body.attachment_ids) {
        auto it = s.attachments.find(id);
        if (it == s.attachments.end() || it->second.user_id != caller.user_id ||
            it->second.conversation_id != conversation_id)
            return fail(404, strf("Anexo {} não encontrado nesta conversa.", id));
        // record_turn sets message_id once a file has gone out with a message; from then on the
        // file cannot be sent again.
        if (it->second.message_id)
            return fail(409, strf("O anexo {} já foi enviado em outra mensagem.", it->second.file_name));
        attachments.push_back(&it->second);
    }

    const ModelPolicy& policy = policy_of(s, caller.user_id);
    if (!model_allowed(policy, *turn.model))
        return fail(403, strf("O modelo {} está bloqueado pelas regras de governança da conta.", turn.model->id));
    // Without a cap nothing is summed. Reaching the cap is enough to stop, so a cap of 0 blocks
    // even with nothing spent. The cost of the coming turn is not part of the sum: 9.99 spent of
    // 10.00 still passes.
    if (policy.monthly_cap_usd) {
        double spent = month_spend_usd(s, caller.user_id, now());
        if (spent >= *policy.monthly_cap_usd)
            return fail(402, strf("Teto mensal de gastos atingido (US$ {:.2f} de US$ {:.2f}). Ajuste o teto em "
                                         "Governança para continuar.",
                                         spent, *policy.monthly_cap_usd));
    }

    std::vector<const AttachmentRecord*> unreadable;
    for (const auto* a : attachments)
        if (!model_reads(*turn.model, a->kind)) unreadable.push_back(a);
    if (!unreadable.empty()) {
        // kOcrModel has to stay in the catalog, because the result of find_model is dereferenced
        // directly here and in record_turn.
        if (!model_allowed(policy, *find_model(kOcrModel)))
            return fail(403, strf("A leitura desse anexo usa o modelo {}, bloqueado pelas regras de "
                                         "governança da conta.",
                                         kOcrModel));
        // The client is expected to repeat the request with consent_auto_route set to true; this
        // attempt saves nothing.
        if (!body.consent_auto_route) return std::unexpected(HttpError{409, consent_request(*turn.model, unreadable)});
    }

    // Size is measured in bytes, not characters, so an accented letter counts as two. Earlier
    // reasoning is left out of the history, and previous_turns counts user messages only, so a
    // question and its answer make one turn.
    std::size_t history_bytes = 0;
    int previous_turns = 0;
    for (const auto& m : c->messages) {
        history_bytes += m.content.size();
        previous_turns += m.role == "user" ? 1 : 0;
    }
    turn.request.question = body.content;
    turn.request.model = std::string(turn.model->id);
    turn.request.conversation_title = c->title;
    turn.request.previous_turns = previous_turns;
    turn.prompt_tokens = kSystemPromptTokens + approximate_tokens(history_bytes + body.content.size());
    for (const auto* a : attachments) {
        // An extracted file reaches the chat model as text worth six tenths of its tokens: 1000
        // become 600. The multiplication comes first, since 6 / 10 in integers would be 0.
        // record_turn uses the same ratio for what the extraction model writes, so the two must
        // change together.
        bool extracted = !model_reads(*turn.model, a->kind);
        turn.request.attachments.push_back({a->file_name, a->kind, a->size_bytes, a->text_excerpt, extracted});
        turn.attachment_ids.push_back(a->id);
        auto tokens = attachment_tokens(a->kind, a->size_bytes);
        turn.prompt_tokens += extracted ? tokens * 6 / 10 : tokens;
        if (extracted) turn.extractions.emplace_back(a->kind, a->size_bytes);
    }
    return turn;
}

// Writes down what the client received: the user's message with its files, the answer as far as
// it went out, the title of a new conversation, and the spending.
void record_turn(Store& store, const Caller& caller, std::int64_t conversation_id, const Turn& turn,
                 const StreamPlan& plan, const StreamOutcome& outcome, std::chrono::milliseconds elapsed) {
    Instant at = now();
    store.write([&](State& s) {
        // The conversation may have been deleted while the answer streamed; then no message is
        // saved, but the usage below still is.
        if (ConversationRecord* c = find_conversation(s, caller.user_id, conversation_id)) {
            MessageRecord user;
            user.id = s.next.message++;
            user.role = "user";
            user.content = turn.request.question;
            user.attachment_ids = turn.attachment_ids;
            user.created_at = at;
            // The user message's id is needed here, so the links are made before the message is
            // moved into the conversation.
            for (auto id : turn.attachment_ids)
                if (auto it = s.attachments.find(id); it != s.attachments.end()) it->second.message_id = user.id;
            c->messages.push_back(std::move(user));
            // A client that left during the reasoning leaves only its question behind, without an
            // answer. A completed stream is saved even when its content is empty.
            if (outcome.content_sent > 0 || outcome.completed) {
                MessageRecord answer;
                answer.id = s.next.message++;
                answer.role = "assistant";
                answer.content = joined(plan.content, outcome.content_sent);
                answer.reasoning = joined(plan.reasoning, outcome.reasoning_sent);
                answer.model = std::string(turn.model->id);
                answer.created_at = at;
                c->messages.push_back(std::move(answer));
            }
            // An existing title is kept; only an untitled conversation gets one from its question.
            if (!c->title)
                c->title = title_from_question(turn.request.question, !turn.attachment_ids.empty());
            c->updated_at = at;
        }
        // The provider is paid for what it produced, even when the conversation is gone meanwhile.
        for (const auto& [kind, size] : turn.extractions) {
            const ModelInfo& ocr = *find_model(kOcrModel);
            auto tokens = attachment_tokens(kind, size);
            UsageRecord u;
            u.user_id = caller.user_id;
            u.created_at = at;
            u.model = std::string(ocr.id);
            u.provider = std::string(ocr.provider);
            u.tokens_in = tokens;
            u.tokens_out = tokens * 6 / 10;
            // Simulated latency grows with file size and stops at 9 seconds: 1,500,000 bytes give
            // 700 + 1000 = 1700 ms, and the limit is reached at 12,450,000 bytes.
            u.latency_ms = std::min<std::int64_t>(9000, 700 + size / 1500);
            u.upstream_status = 200;
            u.cost_usd = extraction_cost_usd(kind, size);
            record_usage(s, std::move(u));
        }
        // Each piece sent counts as one token: 40 reasoning and 160 content pieces make 200. Only
        // the output shrinks when the client leaves early; the prompt is charged in full.
        auto produced = static_cast<std::int64_t>(outcome.reasoning_sent + outcome.content_sent);
        UsageRecord u;
        u.user_id = caller.user_id;
        u.created_at = at;
        u.model = std::string(turn.model->id);
        u.provider = std::string(turn.model->provider);
        u.tokens_in = turn.prompt_tokens;
        u.tokens_out = produced;
        u.latency_ms = elapsed.count();
        // A client that left early is logged like a proxy logs it: 499, client closed request.
        u.upstream_status = outcome.completed ? 200 : 499;
        u.stream = true;
        u.cost_usd = call_cost_usd(*turn.model, turn.prompt_tokens, produced);
        record_usage(s, std::move(u));
    });
}

}  // namespace

// Registers the route that sends a message. Every failure is answered as plain JSON before
// streaming begins, because the status can no longer change once events are going out.
void add_message_routes(Router& router) {
    ServiceContext& ctx = router.context();

    router.post(R"(/app/conversations/(\d+)/messages)", [&ctx](const httplib::Request& req, httplib::Response& res,
                                                              const Caller& caller) {
        auto conversation_id = path_id(req, 1, kNotFound);
        if (!conversation_id) return reply_error(res, conversation_id.error());
        auto body = body_object(req);
        if (!body) return reply_error(res, body.error());
        auto message = message_body(*body);
        if (!message) return reply_error(res, message.error());
        // The read covers only the preparation; the answer is written after it has ended.
        auto turn = ctx.store.read([&](const State& s) { return prepare_turn(s, caller, *conversation_id, *message); });
        if (!turn) return reply_error(res, turn.error());

        Answer answer = write_answer(turn->request);
        // The file is read anew for each message, so an edit takes effect without a restart. It
        // replaces the content only; the reasoning still comes from write_answer.
        if (ctx.config.answer_file) {
            std::ifstream file(*ctx.config.answer_file, std::ios::binary);
            answer.content.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
        }
        // The plan is built before the Turn is moved into the callback below. It is shared because
        // both the stream and the callback need it, and whichever finishes last releases it.
        auto plan = std::make_shared<const StreamPlan>(plan_answer(answer, turn->model->id, turn->prompt_tokens));
        Store& store = ctx.store;
        // The callback owns the caller, the id and the Turn, so it does not depend on this
        // handler's local variables. The store is held by reference and has to outlive the stream.
        stream_answer(res, plan, ctx.config.rate, ctx.stopping,
                      [&store, caller, id = *conversation_id, turn = std::move(*turn), plan](
                          const StreamOutcome& outcome, std::chrono::milliseconds elapsed) {
                          record_turn(store, caller, id, turn, *plan, outcome, elapsed);
                      });
    });
}

}  // namespace velunor::devservice
