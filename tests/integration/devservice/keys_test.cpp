/*
 * Follows API keys from creation to revocation, with the management routes called through a
 * signed-in session and the /v1 routes called with the key itself. A key has a label, an optional
 * weekly cap and an active flag, which the tests change and then read back from the key list. The
 * last test is one sequence in which each step builds on the spending, cap or revocation left by
 * the one before. Every test has a service of its own.
 */
#include <gtest/gtest.h>

#include "running_service.h"

namespace velunor::devservice::testing {
namespace {

// Fetches the list anew on each call, so it shows the state after the latest change. An id that is
// not listed gives JSON null.
json find_key(Api& api, std::int64_t id) {
    for (const auto& key : api.get("/me/api_keys").json_body())
        if (key["id"] == id) return key;
    return nullptr;
}

TEST(ApiKeys, TheWholeKeyIsShownOnceAndOnlyItsPrefixAfterwards) {
    RunningService svc;
    Api api = Api::signed_in(svc.port());
    // The spaces around the label are deliberate: it must come back trimmed, and a label of spaces
    // alone must become null.
    Reply created = api.post("/me/api_keys", {{"label", "  chatbot  "}});
    ASSERT_EQ(created.status, 201) << created.body;
    json key = created.json_body();
    std::string whole = key["key"];
    EXPECT_TRUE(whole.starts_with(key["key_prefix"].get<std::string>()));
    // More than 20 characters must remain beyond the prefix, so the prefix shown later does not
    // give the key away.
    EXPECT_GT(whole.size(), key["key_prefix"].get<std::string>().size() + 20);
    EXPECT_EQ(key["label"], "chatbot");
    EXPECT_EQ(key["is_active"], true);

    json listed = api.get("/me/api_keys").json_body();
    ASSERT_TRUE(listed.is_array());
    EXPECT_EQ(listed[0]["id"], key["id"]) << "newest first";
    for (const auto& k : listed) {
        EXPECT_FALSE(k.contains("key"));
        // Searches the whole serialized entry, so the key is also caught under another field name
        // or inside a longer value.
        EXPECT_EQ(k.dump().find(whole), std::string::npos);
    }
    EXPECT_TRUE(api.post("/me/api_keys", {{"label", "   "}}).json_body()["label"].is_null());
    EXPECT_TRUE(api.post("/me/api_keys", {{"label", nullptr}}).json_body()["label"].is_null());
    EXPECT_EQ(api.post("/me/api_keys", {{"label", std::string(101, 'a')}}).status, 422);
}

TEST(ApiKeys, WeeklyCapIsSetRemovedAndValidated) {
    RunningService svc;
    Api api = Api::signed_in(svc.port());
    std::int64_t id = api.post("/me/api_keys", {{"label", nullptr}}).json_body()["id"];
    std::string path = "/me/api_keys/" + std::to_string(id);
    EXPECT_EQ(api.patch(path, {{"weekly_spend_cap_usd", 12.5}}).status, 200);
    EXPECT_EQ(find_key(api, id)["weekly_spend_cap_usd"], 12.5);
    // Zero is a real cap and must be kept apart from null, which removes the cap.
    EXPECT_EQ(api.patch(path, {{"weekly_spend_cap_usd", 0}}).status, 200);
    EXPECT_EQ(find_key(api, id)["weekly_spend_cap_usd"], 0);
    EXPECT_EQ(api.patch(path, {{"weekly_spend_cap_usd", nullptr}}).status, 200);
    EXPECT_TRUE(find_key(api, id)["weekly_spend_cap_usd"].is_null());
    // A negative number, a number sent as text and a body without the field are each refused with
    // 422, and detail is then a list.
    for (json bad : {json{{"weekly_spend_cap_usd", -1}}, json{{"weekly_spend_cap_usd", "10"}}, json::object()}) {
        Reply reply = api.patch(path, bad);
        EXPECT_EQ(reply.status, 422) << bad.dump();
        EXPECT_TRUE(reply.json_body()["detail"].is_array());
    }
    // The body is valid here, so the 404 comes from the unknown id alone.
    EXPECT_EQ(api.patch("/me/api_keys/999999", {{"weekly_spend_cap_usd", 1}}).status, 404);

    EXPECT_EQ(api.post_empty(path + "/revoke").status, 204);
    // A revoked key stays in the list as inactive, and its cap can no longer be changed.
    EXPECT_EQ(find_key(api, id)["is_active"], false);
    EXPECT_EQ(api.patch(path, {{"weekly_spend_cap_usd", 5}}).status, 409);
}

TEST(ApiKeys, CallsWithAKeySpendItsWeekAndStopAtItsCapOrRevocation) {
    RunningService svc;
    Api api = Api::signed_in(svc.port());
    json created = api.post("/me/api_keys", {{"label", "integração"}}).json_body();
    std::int64_t id = created["id"];
    Api bearer(svc.port());
    // A plain client without the session cookie, so the Authorization header is the only
    // credential.
    httplib::Client client("127.0.0.1", svc.port());
    httplib::Headers auth{{"Authorization", "Bearer " + created["key"].get<std::string>()}};
    // The extra braces around the message make an array holding one object with role and content.
    json call{{"model", "boreal/nimbo-flash"}, {"messages", {{{"role", "user"}, {"content", "Dicas para reuniões"}}}}};

    auto res = client.Post("/v1/chat/completions", auth, call.dump(), "application/json");
    ASSERT_TRUE(res);
    ASSERT_EQ(res->status, 200) << res->body;
    json completion = json::parse(res->body);
    EXPECT_FALSE(completion["choices"][0]["message"]["content"].get<std::string>().empty());
    EXPECT_GT(find_key(api, id)["week_spend_usd"].get<double>(), 0);
    // The spending made with the key appears in the usage of the account that owns it, read here
    // through the session.
    json newest = api.get("/me/usage?limit=1").json_body()["items"][0];
    EXPECT_EQ(newest["source"], "api_key");
    EXPECT_EQ(newest["stream"], false);

    call["stream"] = true;
    res = client.Post("/v1/chat/completions", auth, call.dump(), "application/json");
    ASSERT_TRUE(res);
    EXPECT_TRUE(res->body.ends_with("data: [DONE]\n\n"));

    // The earlier calls already spent something, so a cap of 0 is reached at once and the next
    // call gets 402.
    ASSERT_EQ(api.patch("/me/api_keys/" + std::to_string(id), {{"weekly_spend_cap_usd", 0}}).status, 200);
    res = client.Post("/v1/chat/completions", auth, call.dump(), "application/json");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 402);

    ASSERT_EQ(api.post_empty("/me/api_keys/" + std::to_string(id) + "/revoke").status, 204);
    // After revocation the answer is 401, the same as for a key that never existed.
    res = client.Get("/v1/models", auth);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 401);
    res = client.Get("/v1/models", httplib::Headers{{"Authorization", "Bearer vlr-inventada"}});
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 401);
}

}  // namespace
}  // namespace velunor::devservice::testing
