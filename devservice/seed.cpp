/*
 * Builds the state that a service without saved data starts from, dated back from one given
 * instant. The API keys come first, because the generated calls carry their ids and update their
 * last use. The random history is then sorted by time and recorded. Sample conversations add calls
 * of their own, after which the usage list is sorted and numbered again. It all goes into one
 * State, whose counters hand out the ids.
 */
#include "devservice/seed.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <random>

#include "devservice/accounts.h"
#include "devservice/answer_writer.h"
#include "devservice/api_key.h"
#include "devservice/catalog.h"
#include "devservice/chat_turn.h"
#include "devservice/policy.h"
#include "devservice/spending.h"
#include "devservice/token_split.h"

namespace velunor::devservice {
namespace {

using namespace std::chrono;

constexpr int kHistoryCalls = 220;
constexpr auto kHistorySpan = days{42};

struct SampleConversation {
    std::string_view model;
    hours age;
    std::array<std::string_view, 2> questions;  // an empty second question means one turn
};

constexpr std::array<SampleConversation, 3> kSamples{{
    {"aurora/atlas-2", hours{26}, {"Como organizar o orçamento mensal da equipe de marketing?", ""}},
    {"delta/vetor-code", hours{24 * 5 + 3},
     {"Escreva uma função em Python que remova itens duplicados de uma lista mantendo a ordem",
      "E como eu testaria essa função com pytest?"}},
    {"boreal/nimbo-pro", hours{24 * 12 + 7}, {"Qual a diferença entre PostgreSQL e SQLite para um app pequeno?", ""}},
}};

const ModelInfo& pick_model(std::mt19937_64& rng) {
    // Weighted by how much a team would use each model.
    static constexpr std::array<int, 7> kWeights{30, 20, 15, 15, 10, 5, 5};
    // The index drawn is a position in models(), so the catalog needs at least seven entries, and
    // its order decides which weight each one gets. The weights add up to 100, so they read as
    // percentages: the first model gets about 30 calls in 100.
    std::discrete_distribution<std::size_t> choose(kWeights.begin(), kWeights.end());
    return models()[choose(rng)];
}

// Draws evenly on a logarithmic scale, so small values are common and large ones rare. Between 800
// and 50,000 half the draws fall below about 6,300, the square root of their product, where a
// plain even draw would put the middle at 25,400. low must be above zero.
std::int64_t log_uniform(std::mt19937_64& rng, double low, double high) {
    std::uniform_real_distribution<double> u(std::log(low), std::log(high));
    return static_cast<std::int64_t>(std::exp(u(rng)));
}

void seed_history(State& s, Instant at, std::int64_t production_key, std::int64_t old_key, Instant old_key_revoked) {
    // The seed is fixed and each draw moves the generator on, so adding, removing or reordering
    // one changes the calls that follow.
    std::mt19937_64 rng(20241208);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<UsageRecord> calls;
    for (int i = 0; i < kHistoryCalls; ++i) {
        UsageRecord u;
        u.user_id = kDemoAccount.id;
        // unit stays below 1, so a call falls within the 42 days up to `at`: a draw of 0.5 puts it
        // 21 days earlier.
        u.created_at = at - seconds{static_cast<std::int64_t>(unit(rng) * duration_cast<seconds>(kHistorySpan).count())};
        const ModelInfo& model = pick_model(rng);
        u.model = std::string(model.id);
        u.provider = std::string(model.provider);
        u.stream = unit(rng) < 0.6;

        // Below 0.35 the production key made the call. The next tenth goes to the old key, but
        // only for calls before its revocation; later ones stay without a key and are listed as
        // coming from the app.
        double source = unit(rng);
        if (source < 0.35) u.api_key_id = production_key;
        else if (source < 0.45 && u.created_at < old_key_revoked) u.api_key_id = old_key;
        bool batch = u.api_key_id && unit(rng) < 0.25;  // agents sending whole documents

        u.tokens_in = batch ? log_uniform(rng, 80'000, 300'000) : log_uniform(rng, 800, 50'000);
        u.tokens_out = log_uniform(rng, 150, 6'000);
        u.latency_ms = static_cast<std::int64_t>(300 + unit(rng) * (u.stream ? 14'000 : 6'000));
        u.upstream_status = 200;

        // The outcomes share one draw: 4% are 429, 3% are 500, 2% are 502, 1% are 503 and 3% time
        // out, which leaves 87% successful.
        double outcome = unit(rng);
        if (outcome < 0.04) {
            u.upstream_status = 429;
            u.tokens_out.reset();
            u.latency_ms = 120 + static_cast<std::int64_t>(unit(rng) * 200);
        } else if (outcome < 0.07) {
            u.upstream_status = 500;
            u.tokens_out.reset();
        } else if (outcome < 0.09) {
            // The provider's gateway failed before it counted anything.
            u.upstream_status = 502;
            u.tokens_in.reset();
            u.tokens_out.reset();
        } else if (outcome < 0.10) {
            u.upstream_status = 503;
            u.tokens_out.reset();
        } else if (outcome < 0.13) {
            // Timed out upstream: no answer, no status, no counts.
            u.upstream_status.reset();
            u.tokens_in.reset();
            u.tokens_out.reset();
            u.latency_ms.reset();
        }
        // Only a 200 is sure to have both counts, so the test also guards the two dereferences.
        // Failed calls cost nothing.
        u.cost_usd = u.upstream_status == 200 ? call_cost_usd(model, *u.tokens_in, *u.tokens_out) : 0.0;
        calls.push_back(std::move(u));
    }
    // Sorted before recording, because record_usage numbers calls in the order it gets them.
    std::sort(calls.begin(), calls.end(), [](const auto& a, const auto& b) { return a.created_at < b.created_at; });
    for (auto& u : calls) {
        if (u.api_key_id) {
            auto& key = s.keys.at(*u.api_key_id);
            if (!key.last_used_at || *key.last_used_at < u.created_at) key.last_used_at = u.created_at;
        }
        record_usage(s, std::move(u));
    }
}

void seed_conversations(State& s, Instant at) {
    for (const auto& sample : kSamples) {
        const ModelInfo& model = *find_model(sample.model);
        ConversationRecord c;
        c.id = s.next.conversation++;
        c.user_id = kDemoAccount.id;
        c.model = std::string(model.id);
        c.created_at = at - sample.age;
        Instant when = c.created_at;
        std::size_t history = 0;
        for (std::string_view question : sample.questions) {
            if (question.empty()) continue;
            if (!c.title) c.title = title_from_question(std::string(question), false);
            // Two messages are stored per turn, so half their number is the index of this turn: 0
            // for the first question, 1 for the second.
            AnswerRequest request{std::string(question), std::string(model.id), c.title,
                                  static_cast<int>(c.messages.size() / 2), {}};
            Answer answer = write_answer(request);
            c.messages.push_back({s.next.message++, "user", std::string(question), std::nullopt, {}, std::nullopt, when});
            auto produced = static_cast<std::int64_t>(split_tokens(answer.reasoning).size() +
                                                      split_tokens(answer.content).size());
            // Four seconds plus one per 60 tokens, in whole seconds: 130 tokens take 4 + 2 = 6,
            // and the usage record below then shows 6,000 ms.
            when += seconds{4 + produced / 60};
            c.messages.push_back({s.next.message++, "assistant", answer.content, answer.reasoning, {},
                                  std::string(model.id), when});
            history += question.size() + answer.content.size();
            auto prompt = approximate_tokens(history);
            UsageRecord u;
            u.user_id = kDemoAccount.id;
            u.created_at = when;
            u.model = std::string(model.id);
            u.provider = std::string(model.provider);
            u.tokens_in = prompt;
            u.tokens_out = produced;
            u.latency_ms = (4 + produced / 60) * 1000;
            u.upstream_status = 200;
            u.stream = true;
            u.cost_usd = call_cost_usd(model, prompt, produced);
            record_usage(s, std::move(u));
            when += minutes{3};
        }
        c.updated_at = when;
        s.conversations.emplace(c.id, std::move(c));
    }
    // Calls were appended conversation by conversation; the history is kept in time order.
    std::stable_sort(s.usage.begin(), s.usage.end(), [](const auto& a, const auto& b) { return a.created_at < b.created_at; });
    // Ids are given again from 1 so that they rise with time; those from record_usage followed the
    // order of appending.
    std::int64_t id = 1;
    for (auto& u : s.usage) u.id = id++;
}

// One conversation of kLongConversationMessages messages (about 300,000 characters: ordinary
// answers with code blocks and tables, and every eighth one a long guide), for measuring how the
// client copes with a long history. Its turns are not billed: the usage history stays as it is.
void seed_long_conversation(State& s, Instant at) {
    static constexpr std::array<std::string_view, 6> kQuestions{
        "Escreva uma função em Python que agrupe pedidos por cliente",
        "Compare PostgreSQL e SQLite para um app pequeno",
        "Como escrever testes em Go para um cliente HTTP?",
        "Escreva um script em Bash que faça backup de uma pasta",
        "Compare React e Vue para um painel interno",
        "Como organizar o orçamento mensal da equipe de marketing?",
    };
    const ModelInfo& model = *find_model("delta/vetor-code");
    ConversationRecord c;
    c.id = s.next.conversation++;
    c.user_id = kDemoAccount.id;
    c.model = std::string(model.id);
    c.created_at = at - hours{2};
    c.title = "Conversa longa de referência";
    Instant when = c.created_at;
    // Each turn adds two messages, so 200 take 100 turns. At 30 seconds a turn they span 50
    // minutes, and the conversation ends 70 minutes before `at`.
    for (std::size_t turn = 0; c.messages.size() < kLongConversationMessages; ++turn) {
        std::string question(kQuestions[turn % kQuestions.size()]);
        // Turns 7, 15 and so on up to 95: twelve of the hundred.
        if (turn % 8 == 7) question += " #longa";
        Answer answer = write_answer({question, std::string(model.id), c.title, static_cast<int>(turn), {}});
        c.messages.push_back({s.next.message++, "user", question, std::nullopt, {}, std::nullopt, when});
        when += seconds{20};
        c.messages.push_back({s.next.message++, "assistant", answer.content, answer.reasoning, {},
                              std::string(model.id), when});
        when += seconds{10};
    }
    c.updated_at = when;
    s.conversations.emplace(c.id, std::move(c));
}

}  // namespace

State seed_state(Instant at, bool samples, bool long_conversation) {
    State s;
    ModelPolicy policy = default_policy();
    s.policies[kDemoAccount.id] = policy;

    // The keys' secrets are thrown away at once: nobody can use these two, as in a real account
    // whose keys were shown once, long ago.
    ApiKeyRecord old = new_api_key(kDemoAccount.id, "notebook antigo", at - days{95}).second;
    old.id = s.next.key++;
    old.active = false;
    // Twenty days ago lies inside the 42-day history, so the old key can have calls from before
    // its revocation.
    old.revoked_at = at - days{20};
    Instant old_revoked = *old.revoked_at;
    // Sixty days is longer than the 42-day history, so no call is older than the key it carries.
    ApiKeyRecord production = new_api_key(kDemoAccount.id, "produção", at - days{60}).second;
    production.id = s.next.key++;
    production.weekly_cap_usd = 15.0;
    s.keys.emplace(old.id, old);
    s.keys.emplace(production.id, production);

    seed_history(s, at, production.id, old.id, old_revoked);
    if (samples) seed_conversations(s, at);
    if (long_conversation) seed_long_conversation(s, at);
    return s;
}

}  // namespace velunor::devservice
