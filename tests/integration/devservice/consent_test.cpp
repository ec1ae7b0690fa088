/*
 * Exercises attachments end to end over HTTP: a file is uploaded to a conversation, then a message
 * refers to it by id. When the conversation's model cannot read the file, the message is answered
 * with 409 until it carries consent_auto_route. Each test starts its own service and signs in, so
 * ids and stored messages never cross between tests. The sample contents are constants shared by
 * the tests.
 */
#include <gtest/gtest.h>

#include "running_service.h"

namespace velunor::devservice::testing {
namespace {

// Only the first and last lines look like a PDF; the filler gives it a realistic size for the cost
// estimate.
const std::string kPdf = "%PDF-1.7\n" + std::string(30'000, 'x') + "\n%%EOF\n";
// The length 8 covers exactly the PNG signature. The zero bytes after it survive only where the
// content travels with its length, as in std::string.
const std::string kPng = std::string("\x89PNG\r\n\x1a\n", 8) + std::string(5'000, '\0');
const std::string kText = "linha um\nlinha dois com acentuação\n";

std::string messages_path(std::int64_t id) { return "/app/conversations/" + std::to_string(id) + "/messages"; }

// Uses EXPECT because the ASSERT macros need a function returning void. A JSON object without an
// id gives -1, which the caller's next request then carries.
std::int64_t upload(Api& api, std::int64_t conversation, const std::string& name, const std::string& content,
                    const std::string& type) {
    Reply reply = api.upload(conversation, name, content, type);
    EXPECT_EQ(reply.status, 201) << reply.body;
    return reply.json_body().value("id", std::int64_t{-1});
}

TEST(Consent, AFileTheModelCannotReadAsksBeforeAnythingIsSentOrStored) {
    RunningService svc;
    Api api = Api::signed_in(svc.port());
    auto id = api.new_conversation("cerrado/ipe-70b");
    auto pdf = upload(api, id, "relatório anual.pdf", kPdf, "application/pdf");
    auto txt = upload(api, id, "notas.txt", kText, "text/plain");
    // The inner braces become a JSON array of two numbers. One file is unreadable for this model
    // and one is plain text, so the refusal has to tell them apart.
    json message{{"content", "Resuma os anexos"}, {"attachment_ids", {pdf, txt}}};

    Reply refused = api.post(messages_path(id), message);
    ASSERT_EQ(refused.status, 409) << refused.body;
    json detail = refused.json_body()["detail"];
    EXPECT_EQ(detail["needs_consent"], true);
    EXPECT_EQ(detail["current_model"], "cerrado/ipe-70b");
    EXPECT_EQ(detail["ocr_model"], "boreal/nimbo-flash");
    ASSERT_EQ(detail["attachments"].size(), 1u) << "only the file the model cannot read is concerned";
    const json& concerned = detail["attachments"][0];
    EXPECT_EQ(concerned["id"], pdf);
    EXPECT_EQ(concerned["file_name"], "relatório anual.pdf");
    // The size is in bytes of the uploaded content: the 30,000 filler bytes plus the two marker
    // lines.
    EXPECT_EQ(concerned["size_bytes"], kPdf.size());
    double low = concerned["estimate"]["brl_low"], high = concerned["estimate"]["brl_high"];
    EXPECT_GT(low, 0);
    EXPECT_GT(high, low);
    // The refusal must leave the conversation empty; otherwise sending again with consent would
    // store the question twice.
    EXPECT_TRUE(api.get("/app/conversations/" + std::to_string(id)).json_body()["messages"].empty());

    // With consent the same message goes through, and the extraction is paid for separately.
    message["consent_auto_route"] = true;
    // Sends the same attachment ids again, so the refused attempt must not have marked the files
    // as used.
    Reply accepted = api.post(messages_path(id), message);
    ASSERT_EQ(accepted.status, 200) << accepted.body;
    EXPECT_TRUE(accepted.body.ends_with("data: [DONE]\n\n"));
    json stored = api.get("/app/conversations/" + std::to_string(id)).json_body()["messages"];
    // One question and one answer. The question keeps both files, in the order in which the
    // message listed them.
    ASSERT_EQ(stored.size(), 2u);
    ASSERT_EQ(stored[0]["attachments"].size(), 2u);
    EXPECT_EQ(stored[0]["attachments"][0]["file_name"], "relatório anual.pdf");
    EXPECT_NE(stored[1]["content"].get<std::string>().find("relatório anual.pdf"), std::string::npos)
        << "the answer should mention the file it read";
    // Items come newest first: the answer by the chosen model is at index 0, and the extraction
    // recorded before it is at index 1.
    json recent = api.get("/me/usage?limit=2").json_body()["items"];
    EXPECT_EQ(recent[0]["model"], "cerrado/ipe-70b");
    EXPECT_EQ(recent[1]["model"], "boreal/nimbo-flash");

    // Files that went out with a message stay with it.
    EXPECT_EQ(api.del("/app/conversations/" + std::to_string(id) + "/attachments/" + std::to_string(pdf)).status, 409);
    EXPECT_EQ(api.post(messages_path(id), {{"content", "de novo"}, {"attachment_ids", {pdf}}}).status, 409);
}

TEST(Consent, DependsOnWhatEachModelReads) {
    struct Case {
        const char* model;
        const char* file;
        const std::string* content;
        const char* type;
        // The expected status without any consent in the message: 200 when the model reads the
        // file itself, 409 when another model would be needed.
        int status;
    } cases[] = {
        {"cerrado/ipe-70b", "a.pdf", &kPdf, "application/pdf", 409},
        {"cerrado/ipe-70b", "a.png", &kPng, "image/png", 409},
        {"cerrado/ipe-70b", "a.txt", &kText, "text/plain", 200},
        // Source code often arrives with a generic type; it is still text.
        {"cerrado/ipe-8b", "Main.java", &kText, "application/octet-stream", 200},
        {"delta/vetor-code", "a.png", &kPng, "image/png", 200},
        {"delta/vetor-code", "a.pdf", &kPdf, "application/pdf", 409},
        {"aurora/atlas-2", "a.pdf", &kPdf, "application/pdf", 200},
    };
    RunningService svc;
    Api api = Api::signed_in(svc.port());
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.model) + " " + c.file);
        // The model is fixed when the conversation is created, so each case opens a new one on the
        // shared service.
        auto id = api.new_conversation(c.model);
        auto file = upload(api, id, c.file, *c.content, c.type);
        // A single id in braces still becomes a JSON array with one element, which is the shape
        // the field takes.
        Reply reply = api.post(messages_path(id), {{"content", "O que tem aqui?"}, {"attachment_ids", {file}}});
        EXPECT_EQ(reply.status, c.status) << reply.body;
    }
}

TEST(Consent, UnsentAttachmentsCanBeRemoved) {
    RunningService svc;
    Api api = Api::signed_in(svc.port());
    auto id = api.new_conversation("aurora/atlas-2");
    auto file = upload(api, id, "a.txt", kText, "text/plain");
    std::string path = "/app/conversations/" + std::to_string(id) + "/attachments/" + std::to_string(file);
    EXPECT_EQ(api.del(path).status, 204);
    // The second removal finds nothing and gives 404, and so does a message that names the removed
    // file.
    EXPECT_EQ(api.del(path).status, 404);
    EXPECT_EQ(api.post(messages_path(id), {{"content", "oi"}, {"attachment_ids", {file}}}).status, 404);
}

}  // namespace
}  // namespace velunor::devservice::testing
