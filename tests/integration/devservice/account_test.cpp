/*
 * Checks the account side of the development service over HTTP: usage history and summary, the
 * model policy, the spending cap and the seeded long conversation. Each test starts its own
 * service and signs in to it, so policies and messages left by one test don't reach another. Most
 * checks read the service's state back through a second request instead of relying on the answer
 * to the change.
 */
#include <set>

#include <gtest/gtest.h>

#include "running_service.h"

namespace velunor::devservice::testing {
namespace {

// Walks the whole history in pages of 50. Distinct ids that add up to `total` show that no entry
// is repeated or skipped between pages.
TEST(UsageHistory, IsLongAndVariedAndPagesWithoutOverlap) {
    RunningService svc;
    Api api = Api::signed_in(svc.port());
    json first = api.get("/me/usage?limit=50&offset=0").json_body();
    std::int64_t total = first["total"];
    ASSERT_GT(total, 100);
    ASSERT_EQ(first["items"].size(), 50u);

    std::set<std::int64_t> seen;
    bool streamed = false, failed = false, uncounted = false;
    // Times are compared as text, and "9999" sorts after any date that starts with a present-day
    // year, so the first entry passes.
    std::string previous = "9999";
    for (std::int64_t offset = 0; offset < total; offset += 50) {
        json page = api.get("/me/usage?limit=50&offset=" + std::to_string(offset)).json_body();
        EXPECT_EQ(page["total"], total);
        for (const auto& entry : page["items"]) {
            EXPECT_TRUE(seen.insert(entry["id"].get<std::int64_t>()).second) << "entry on two pages";
            std::string when = entry["created_at"];
            EXPECT_LE(when, previous) << "not newest first";
            previous = when;
            // These flags gather over all pages: the history must hold at least one streamed, one
            // failed and one uncounted entry, not one of each per page.
            streamed |= entry["stream"].get<bool>();
            // The status may be null, and reading null as an int would throw, hence the type check
            // first.
            failed |= entry["upstream_status"].is_number() && entry["upstream_status"].get<int>() >= 400;
            uncounted |= entry["tokens_out"].is_null();
            for (const char* field : {"model", "provider", "tokens_in", "tokens_out", "latency_ms", "upstream_status"})
                EXPECT_TRUE(entry.contains(field)) << field;
        }
    }
    EXPECT_EQ(static_cast<std::int64_t>(seen.size()), total);
    EXPECT_TRUE(streamed && failed && uncounted);
    // An offset equal to the total is just past the last entry: it is a valid request with an
    // empty page, not an error.
    EXPECT_TRUE(api.get("/me/usage?limit=50&offset=" + std::to_string(total)).json_body()["items"].empty());
}

TEST(LongConversation, HoldsTwoHundredMessagesOfRichMarkdownOnlyWhenAsked) {
    Config config = test_config();
    config.long_conversation = true;
    RunningService svc(config);
    Api api = Api::signed_in(svc.port());
    json list = api.get("/app/conversations").json_body();
    ASSERT_EQ(list["items"].size(), 1u);
    json detail = api.get("/app/conversations/" + std::to_string(list["items"][0]["id"].get<std::int64_t>())).json_body();
    ASSERT_EQ(detail["messages"].size(), 200u);
    std::size_t chars = 0, code = 0, tables = 0;
    for (const auto& message : detail["messages"]) {
        const std::string content = message["content"];
        // size() counts bytes, so accented letters count twice. The limits below amount to an
        // average of 1250 to 2250 bytes for each of the 200 messages.
        chars += content.size();
        // Adds one per message that holds a code fence, however many it has; tables are counted
        // the same way, with either spelling of the divider row.
        code += content.find("```") != std::string::npos;
        tables += content.find("|---") != std::string::npos || content.find("| ---") != std::string::npos;
    }
    EXPECT_GT(chars, 250'000u);
    EXPECT_LT(chars, 450'000u);
    EXPECT_GT(code, 20u);
    EXPECT_GT(tables, 10u);

    // A second service with the default settings shows that the long conversation comes from the
    // flag alone.
    RunningService plain;
    EXPECT_TRUE(Api::signed_in(plain.port()).get("/app/conversations").json_body()["items"].empty());
}

TEST(UsageHistory, RefusesPagingOutOfBoundsWithValidationErrors) {
    RunningService svc;
    Api api = Api::signed_in(svc.port());
    // Each query breaks a single parameter, so the first error reported must name it. The values
    // cover the range, wrong types and overflow: 99999999999999999999 has twenty digits, more than
    // a 64-bit integer can hold.
    struct Case {
        const char* query;
        const char* field;
    } cases[] = {
        {"limit=-1&offset=0", "limit"},      {"limit=0&offset=0", "limit"},
        {"limit=100000&offset=0", "limit"},  {"limit=abc&offset=0", "limit"},
        {"limit=5.5&offset=0", "limit"},     {"limit=50&offset=-5", "offset"},
        {"limit=50&offset=1e3", "offset"},   {"limit=50&offset=99999999999999999999", "offset"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        Reply reply = api.get(std::string("/me/usage?") + c.query);
        ASSERT_EQ(reply.status, 422);
        json detail = reply.json_body()["detail"];
        ASSERT_TRUE(detail.is_array());
        EXPECT_EQ(detail[0]["loc"], json({"query", c.field}));
        EXPECT_TRUE(detail[0]["msg"].is_string());
        EXPECT_TRUE(detail[0]["type"].is_string());
    }
    EXPECT_EQ(api.get("/me/usage").json_body()["items"].size(), 50u) << "defaults: 50 from the newest";
    // 0 and -3 are too small, 366 is too large and "trinta" is not a number; each must be refused,
    // not adjusted to a nearby value.
    for (const char* days : {"0", "-3", "366", "trinta"}) EXPECT_EQ(api.get(std::string("/me/usage/summary?days=") + days).status, 422);
}

TEST(UsageSummary, CountsTheLastDaysPerModel) {
    RunningService svc;
    Api api = Api::signed_in(svc.port());
    json month = api.get("/me/usage/summary?days=30").json_body();
    json week = api.get("/me/usage/summary?days=7").json_body();
    EXPECT_GT(month["totals"]["requests"], 0);
    // The last seven days lie within the last thirty, so the week can't hold more requests than
    // the month.
    EXPECT_LE(week["totals"]["requests"], month["totals"]["requests"]);
    // Starting from the largest value lets the first row pass the descending-order check, whatever
    // its count.
    std::int64_t sum = 0, last = INT64_MAX;
    for (const auto& row : month["by_model"]) {
        sum += row["requests"].get<std::int64_t>();
        EXPECT_LE(row["requests"].get<std::int64_t>(), last) << "most requests first";
        last = row["requests"];
    }
    // The rows must add up to the total, so no model's requests are left out or counted twice.
    EXPECT_EQ(sum, month["totals"]["requests"]);
    std::set<std::string> providers;
    json models = api.get("/v1/models").json_body();
    for (const auto& m : models["data"]) providers.insert(m["owned_by"]);
    EXPECT_GE(providers.size(), 3u);
}

TEST(Policy, UpdatesAreValidatedFieldByField) {
    RunningService svc;
    Api api = Api::signed_in(svc.port());
    json valid{{"enabled", true},
               {"mode", "denylist"},
               {"allowed_providers", json::array()},
               {"denied_providers", {"cerrado"}},
               {"allowed_models", json::array()},
               {"denied_models", {"aurora/atlas-2-mini"}},
               {"monthly_spend_cap_usd", 12.5}};
    // Each case replaces one field of a valid policy. Braces around a single text make a
    // one-element array: the unknown provider is thus a proper list with a bad entry, while the
    // last case sends bare text where a list belongs.
    struct Case {
        const char* name;
        const char* field;
        json value;
    } cases[] = {
        {"unknown mode", "mode", "tudo"},
        {"mode not text", "mode", 3},
        {"negative cap", "monthly_spend_cap_usd", -5},
        {"cap as text", "monthly_spend_cap_usd", "10"},
        {"enabled not boolean", "enabled", "sim"},
        {"unknown provider", "denied_providers", {"inexistente"}},
        {"list not a list", "allowed_models", "aurora/atlas-2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh copy each time keeps the faults from piling up, so the first error can only be
        // about this case's field.
        json body = valid;
        body[c.field] = c.value;
        Reply reply = api.put("/me/policy", body);
        ASSERT_EQ(reply.status, 422) << reply.body;
        json detail = reply.json_body()["detail"];
        ASSERT_TRUE(detail.is_array());
        ASSERT_FALSE(detail.empty());
        // The location reads from the outside in: for the negative cap it starts with "body", then
        // "monthly_spend_cap_usd". Only these two parts are compared, as an error inside a list
        // may add its position.
        EXPECT_EQ(detail[0]["loc"][0], "body");
        EXPECT_EQ(detail[0]["loc"][1], c.field);
        EXPECT_TRUE(detail[0]["msg"].is_string() && detail[0]["type"].is_string());
    }
    json missing = valid;
    missing.erase("enabled");
    EXPECT_EQ(api.put("/me/policy", missing).status, 422);
    EXPECT_EQ(api.get("/me/policy").json_body()["policy"]["mode"], "off") << "a refused update changed the policy";

    ASSERT_EQ(api.put("/me/policy", valid).status, 200);
    json status = api.get("/me/policy").json_body();
    EXPECT_EQ(status["policy"], valid);
    EXPECT_GT(status["usd_brl"].get<double>(), 1.0);
    // A null cap is a valid value and must come back as null, not as zero or as the earlier 12.5.
    valid["monthly_spend_cap_usd"] = nullptr;
    ASSERT_EQ(api.put("/me/policy", valid).status, 200);
    EXPECT_TRUE(api.get("/me/policy").json_body()["policy"]["monthly_spend_cap_usd"].is_null());
}

TEST(Policy, RulesDecideWhichModelsAnswer) {
    RunningService svc;
    Api api = Api::signed_in(svc.port());
    // Both conversations have to exist before the rules are set: as the check further down shows,
    // a new conversation with a denied provider's model is itself refused with 403.
    auto allowed = api.new_conversation("aurora/atlas-2");
    auto blocked = api.new_conversation("cerrado/ipe-8b");
    ASSERT_EQ(api.put("/me/policy", {{"enabled", true}, {"mode", "denylist"}, {"denied_providers", {"cerrado"}},
                                     {"monthly_spend_cap_usd", nullptr}})
                  .status,
              200);
    auto send = [&](std::int64_t id) {
        return api.post("/app/conversations/" + std::to_string(id) + "/messages", {{"content", "oi"}});
    };
    EXPECT_EQ(send(allowed).status, 200);
    Reply refused = send(blocked);
    EXPECT_EQ(refused.status, 403);
    EXPECT_TRUE(refused.json_body()["detail"].is_string());
    EXPECT_EQ(api.post("/app/conversations", {{"model", "cerrado/ipe-70b"}, {"title", nullptr}}).status, 403);

    // Switching the rules off lifts the block.
    ASSERT_EQ(api.put("/me/policy", {{"enabled", false}, {"mode", "denylist"}, {"denied_providers", {"cerrado"}}}).status, 200);
    EXPECT_EQ(send(blocked).status, 200);
}

TEST(Spending, AnswersAddToTheMonthUntilTheCapStopsThem) {
    RunningService svc;
    Api api = Api::signed_in(svc.port());
    auto id = api.new_conversation("aurora/atlas-2");
    std::string path = "/app/conversations/" + std::to_string(id) + "/messages";
    double before = api.get("/me/policy").json_body()["month_spend_usd"];
    // One entry per page is enough, since `total` counts the whole history whatever the limit.
    std::int64_t calls_before = api.get("/me/usage?limit=1").json_body()["total"];
    ASSERT_EQ(api.post(path, {{"content", "Explique juros compostos"}}).status, 200);
    double after = api.get("/me/policy").json_body()["month_spend_usd"];
    EXPECT_GT(after, before);
    EXPECT_EQ(api.get("/me/usage?limit=1").json_body()["total"], calls_before + 1);

    // A cap at or below what was spent blocks the next message with a readable reason.
    json policy = api.get("/me/policy").json_body()["policy"];
    // The cap is set to exactly what was spent, which tests the boundary: reaching the cap already
    // blocks, without going over it.
    policy["monthly_spend_cap_usd"] = after;
    ASSERT_EQ(api.put("/me/policy", policy).status, 200);
    Reply blocked = api.post(path, {{"content", "Mais uma"}});
    EXPECT_TRUE(blocked.status == 402 || blocked.status == 403) << blocked.status;
    EXPECT_TRUE(blocked.json_body()["detail"].is_string());
    // The two messages are the question and answer of the first exchange; the refused text must
    // not have been stored.
    EXPECT_EQ(api.get("/app/conversations/" + std::to_string(id)).json_body()["messages"].size(), 2u);

    // Lifting the cap and sending the same text again shows that the cap alone caused the refusal.
    policy["monthly_spend_cap_usd"] = nullptr;
    ASSERT_EQ(api.put("/me/policy", policy).status, 200);
    EXPECT_EQ(api.post(path, {{"content", "Mais uma"}}).status, 200);
}

}  // namespace
}  // namespace velunor::devservice::testing
