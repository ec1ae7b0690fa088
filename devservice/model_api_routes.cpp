/*
 * Serves the model interface: a list of the catalog's models, and chat completions sent either as
 * a stream or as one JSON reply. A completion request is first checked and turned into a
 * CompletionCall, then tested against the account's rules and caps inside a store read. After that
 * the answer is written and laid out as a plan, and the usage is recorded. A call refused at any
 * of the early stages records no usage. The streamed path records from a callback that receives
 * the stream's outcome, while the other path records just before it replies.
 */
#include <algorithm>
#include <chrono>
#include <thread>

#include "devservice/catalog.h"
#include "devservice/chat_turn.h"
#include "devservice/policy.h"
#include "devservice/routes.h"
#include "devservice/spending.h"
#include "devservice/strf.h"
#include "devservice/text_util.h"

namespace velunor::devservice {
namespace {

// A request body after checking. The model pointer does not own its target, and completion_call
// sets it non-null whenever it succeeds. The struct is copied into the stream callback, so the
// catalog entry must live longer than the request.
struct CompletionCall {
    const ModelInfo* model = nullptr;
    AnswerRequest request;
    std::int64_t prompt_tokens = 0;
    bool stream = false;
};

// The text of a message's content: a string, or a list of parts of which the text parts count.
std::string content_text(const json& content) {
    // A plain string is returned as it stands, and content that is neither string nor list gives
    // an empty text. Text parts "a" and "b" come out as "a\nb"; parts of another type are skipped.
    if (content.is_string()) return content.get<std::string>();
    std::string out;
    if (content.is_array())
        for (const auto& part : content)
            if (part.is_object() && part.value("type", "") == "text" && part.contains("text") && part["text"].is_string())
                out += (out.empty() ? "" : "\n") + part["text"].get<std::string>();
    return out;
}

// Works in two passes. The first only checks the shape of the body and gathers all problems, so
// the client sees them together; the second looks up the model and reads the messages.
Result<CompletionCall> completion_call(const json& body) {
    Problems problems;
    CompletionCall call;
    auto model = body.find("model");
    if (model == body.end() || !model->is_string()) {
        problems.add(json::array({"body", "model"}), "campo obrigatório (texto)", "missing");
    }
    auto messages = body.find("messages");
    if (messages == body.end() || !messages->is_array() || messages->empty()) {
        problems.add(json::array({"body", "messages"}), "deve ser uma lista não vazia de mensagens", "list_type");
    } else {
        for (std::size_t i = 0; i < messages->size(); ++i) {
            const json& m = (*messages)[i];
            // The contains tests must come before the indexing, because reading a missing key of a
            // const json object with [] is undefined.
            if (!m.is_object() || !m.contains("role") || !m["role"].is_string() || !m.contains("content"))
                problems.add(json::array({"body", "messages", i}), "cada mensagem precisa de role e content",
                             "model_type");
        }
    }
    // An absent or null field leaves the call unstreamed.
    if (auto stream = body.find("stream"); stream != body.end() && !stream->is_null()) {
        if (!stream->is_boolean()) problems.add(json::array({"body", "stream"}), "deve ser verdadeiro ou falso", "bool_type");
        else call.stream = stream->get<bool>();
    }
    // Nothing below may run before this return: `model` and `messages` can still be end iterators
    // up to here, and the code that follows dereferences both.
    if (!problems.empty()) return std::unexpected(problems.error());

    call.model = find_model(model->get<std::string>());
    if (!call.model) return fail(404, strf("Modelo desconhecido: {}.", model->get<std::string>()));
    std::size_t prompt_bytes = 0;
    for (const auto& m : *messages) {
        std::string text = content_text(m["content"]);
        // Messages of each role count towards the prompt size, not just the user's.
        prompt_bytes += text.size();
        // The last user message ends up as the question, and each non-empty one it replaces adds a
        // previous turn. With user "a", assistant "b", user "c", the question is "c", one turn is
        // added and prompt_bytes is 3.
        if (m["role"] == "user") {
            if (!call.request.question.empty()) ++call.request.previous_turns;
            call.request.question = sanitize_utf8(text);
        }
    }
    call.request.model = std::string(call.model->id);
    // A fixed 20 is added to the estimate made from the summed bytes of all messages.
    call.prompt_tokens = 20 + approximate_tokens(prompt_bytes);
    return call;
}

// The account's rules and caps, and the key's weekly cap when the call came with a key.
Result<void> check_spending(const State& s, const Caller& caller, const ModelInfo& model) {
    // The order decides which error the client sees: a blocked model gives 403 even if a cap has
    // also been reached. Caps compare with >=, so a cap of 20 refuses once spending is exactly 20,
    // and a cap of 0 refuses from the first call. A cap that is not set is skipped.
    const ModelPolicy& policy = policy_of(s, caller.user_id);
    if (!model_allowed(policy, model))
        return fail(403, strf("O modelo {} está bloqueado pelas regras de governança da conta.", model.id));
    // One instant serves both sums, so the month and the week are measured at the same moment.
    Instant at = now();
    if (policy.monthly_cap_usd && month_spend_usd(s, caller.user_id, at) >= *policy.monthly_cap_usd)
        return fail(402, "Teto mensal de gastos da conta atingido.");
    if (caller.api_key_id) {
        const ApiKeyRecord& key = s.keys.at(*caller.api_key_id);
        if (key.weekly_cap_usd && key_week_spend_usd(s, key.id, at) >= *key.weekly_cap_usd)
            return fail(402, strf("Teto semanal da chave {}... atingido (US$ {:.2f}).", key.key_prefix,
                                         *key.weekly_cap_usd));
    }
    return {};
}

// Adds the usage record and stamps the key within a single store write. `produced` is the count
// actually sent, so a stream cut short is costed only for what went out.
void record_call(Store& store, const Caller& caller, const CompletionCall& call, std::int64_t produced, bool stream,
                 bool completed, std::chrono::milliseconds elapsed) {
    Instant at = now();
    store.write([&](State& s) {
        UsageRecord u;
        u.user_id = caller.user_id;
        u.created_at = at;
        u.model = std::string(call.model->id);
        u.provider = std::string(call.model->provider);
        u.tokens_in = call.prompt_tokens;
        u.tokens_out = produced;
        u.latency_ms = elapsed.count();
        // 499 marks a stream that did not complete; the unstreamed path passes `completed` as
        // true.
        u.upstream_status = completed ? 200 : 499;
        u.stream = stream;
        u.cost_usd = call_cost_usd(*call.model, call.prompt_tokens, produced);
        u.api_key_id = caller.api_key_id;
        record_usage(s, std::move(u));
        // The key is searched for rather than assumed: if its id has no entry, the usage is still
        // recorded and only the stamp is skipped.
        if (caller.api_key_id)
            if (auto it = s.keys.find(*caller.api_key_id); it != s.keys.end()) it->second.last_used_at = at;
    });
}

}  // namespace

void add_model_api_routes(Router& router) {
    // The handlers keep this reference after the router is gone, so the context must live as long
    // as the server does.
    ServiceContext& ctx = router.context();

    router.get("/v1/models", [](const httplib::Request&, httplib::Response& res, const Caller&) {
        json data = json::array();
        for (const auto& m : models())
            data.push_back({{"id", m.id},
                            {"object", "model"},
                            {"owned_by", m.provider},
                            {"created", 1735689600},
                            {"capabilities", {{"pdf", m.reads_pdf}, {"images", m.reads_images}}}});
        reply_json(res, 200, {{"object", "list"}, {"data", data}});
    }, Access::session_or_key);

    router.post("/v1/chat/completions", [&ctx](const httplib::Request& req, httplib::Response& res,
                                               const Caller& caller) {
        auto body = body_object(req);
        if (!body) return reply_error(res, body.error());
        auto call = completion_call(*body);
        if (!call) return reply_error(res, call.error());
        // Only the verdict leaves the store read, so the state is not held while the answer is
        // written and paced.
        auto allowed = ctx.store.read([&](const State& s) { return check_spending(s, caller, *call->model); });
        if (!allowed) return reply_error(res, allowed.error());

        Answer answer = write_answer(call->request);
        // Shared ownership lets the plan outlive this handler when it is handed to the stream.
        auto plan = std::make_shared<const StreamPlan>(plan_answer(answer, call->model->id, call->prompt_tokens));
        Store& store = ctx.store;
        if (call->stream) {
            // The callback copies the caller and the call, since this handler's locals may be gone
            // when it runs. The store is captured by reference and belongs to the context.
            stream_answer(res, plan, ctx.config.rate, ctx.stopping,
                          [&store, caller, call = *call](const StreamOutcome& outcome, std::chrono::milliseconds elapsed) {
                              record_call(store, caller, call,
                                          static_cast<std::int64_t>(outcome.reasoning_sent + outcome.content_sent),
                                          true, outcome.completed, elapsed);
                          });
            return;
        }
        // Without a stream the whole answer is generated first, at the configured pace.
        auto produced = static_cast<std::int64_t>(plan->reasoning.size() + plan->content.size());
        auto start = std::chrono::steady_clock::now();
        if (ctx.config.rate > 0) {
            // The wait lasts produced / rate seconds: 100 pieces at a rate of 50 are due two
            // seconds after the start. A rate of 0 skips the wait and the division.
            auto until = start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                     std::chrono::duration<double>(static_cast<double>(produced) / ctx.config.rate));
            // Sleeping at most 50 ms at a time lets a shutdown end the wait soon. If the deadline
            // passes between the test and the sleep, the duration is negative and sleep_for
            // returns at once.
            while (!ctx.stopping.load() && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
                    until - std::chrono::steady_clock::now(), std::chrono::milliseconds(50)));
        }
        // Measured after the wait, so the recorded latency includes the pacing.
        auto elapsed =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        record_call(store, caller, *call, produced, false, true, elapsed);
        reply_json(res, 200,
                   {{"id", plan->id},
                    {"object", "chat.completion"},
                    {"created", plan->created},
                    {"model", plan->model},
                    {"choices", json::array({{{"index", 0},
                                              {"message", {{"role", "assistant"},
                                                           {"content", answer.content},
                                                           {"reasoning_content", answer.reasoning}}},
                                              {"finish_reason", "stop"}}})},
                    {"usage", {{"prompt_tokens", call->prompt_tokens},
                               {"completion_tokens", produced},
                               {"total_tokens", call->prompt_tokens + produced}}}});
    }, Access::session_or_key);
}

}  // namespace velunor::devservice
