/*
 * Uploads attachments to a running service and checks size limits, form parsing, read rate,
 * abandoned transfers and cost estimates. Each test starts its own service, with a small limit or
 * a low rate in the config where the case needs one, then signs in and creates the conversation
 * that will own the files. Ordinary cases go through the API helper. Two cases write HTTP by hand
 * on a socket, because they must stop partway through a request: one after the head, the other in
 * the middle of the body.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "running_service.h"

namespace velunor::devservice::testing {
namespace {

TEST(Upload, AcceptsFilesUpToTheLimitAndAnswers413BeyondIt) {
    Config config = test_config();
    config.max_upload_bytes = 4096;
    RunningService svc(config);
    Api api = Api::signed_in(svc.port());
    auto id = api.new_conversation("aurora/atlas-2");

    // Exactly at the limit. The multipart framing makes the request body larger than 4096 bytes,
    // so the limit has to apply to the file's content.
    Reply fits = api.upload(id, "cabe.txt", std::string(4096, 'a'), "text/plain");
    ASSERT_EQ(fits.status, 201) << fits.body;
    json info = fits.json_body();
    EXPECT_EQ(info["file_name"], "cabe.txt");
    EXPECT_EQ(info["size_bytes"], 4096);
    EXPECT_TRUE(info["id"].is_number_integer());

    // Just over the limit, and far over it (refused before the body is read into a request).
    for (std::size_t size : {std::size_t{4097}, std::size_t{3 * 1024 * 1024}}) {
        SCOPED_TRACE(size);
        Reply too_big = api.upload(id, "grande.pdf", std::string(size, 'x'), "application/pdf");
        EXPECT_EQ(too_big.status, 413);
        json detail = too_big.json_body()["detail"];
        // get<std::string>() throws on any other type, so the type is asserted first.
        ASSERT_TRUE(detail.is_string());
        // The message names the limit, not the size sent: 4096 / 1024 is 4.0, written with a
        // decimal comma.
        EXPECT_NE(detail.get<std::string>().find("4,0 KB"), std::string::npos) << detail;
    }
}

TEST(Upload, AnOversizedBodyThatWaitsForContinueIsRefusedBeforeItIsSent) {
    Config config = test_config();
    config.max_upload_bytes = 4096;
    RunningService svc(config);
    Api api = Api::signed_in(svc.port());
    auto id = api.new_conversation("aurora/atlas-2");

    // What curl does for large bodies: send the head, then wait for "100 Continue".
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(svc.port()));
    ::inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // Announces 50,000,000 bytes but sends none of them, so the service can only decide from the
    // head.
    std::string head = "POST /app/conversations/" + std::to_string(id) +
                       "/attachments HTTP/1.1\r\nHost: 127.0.0.1\r\nCookie: " + api.cookie() +
                       "\r\nContent-Type: multipart/form-data; boundary=b\r\nContent-Length: 50000000\r\n"
                       "Expect: 100-continue\r\n\r\n";
    ASSERT_EQ(::send(fd, head.data(), head.size(), 0), static_cast<ssize_t>(head.size()));
    std::string answer;
    char buffer[4096];
    // Reads until recv returns 0 at the peer's close, or fails. The service therefore has to close
    // the connection after refusing, or this loop would keep waiting.
    for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) answer.append(buffer, n);
    ::close(fd);
    // An interim "100 Continue" would come first in the text and fail this check.
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 413 ")) << answer;
    EXPECT_NE(answer.find("\"detail\""), std::string::npos) << answer;
}

TEST(Upload, RefusesAFormWithoutTheFilePart) {
    RunningService svc;
    Api api = Api::signed_in(svc.port());
    auto id = api.new_conversation("aurora/atlas-2");
    httplib::Client client("127.0.0.1", svc.port());
    // The form is well made, but its part is called "arquivo" where the service expects "file".
    httplib::MultipartFormDataItems items{{"arquivo", "conteúdo", "a.txt", "text/plain"}};
    auto res = client.Post("/app/conversations/" + std::to_string(id) + "/attachments", api.headers(), items);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 422);
    // Here detail is a list of errors, unlike the plain string of a 413. Two strings in braces
    // build a JSON array, not an object.
    EXPECT_EQ(json::parse(res->body)["detail"][0]["loc"], json({"body", "file"}));
    EXPECT_EQ(api.upload(id + 100, "a.txt", "x", "text/plain").status, 404);
}

TEST(Upload, KeepsAQuotedFileNameAsTheUserNamedIt) {
    RunningService svc;
    Api api = Api::signed_in(svc.port());
    auto id = api.new_conversation("aurora/atlas-2");
    // The desktop client escapes quotes and backslashes inside the quoted file name.
    std::string body =
        "--limite\r\n"
        "Content-Disposition: form-data; name=\"file\"; filename=\"proposta \\\"final\\\" v2.PDF\"\r\n"
        "Content-Type: application/pdf\r\n\r\n"
        "%PDF-1.4 conteúdo\r\n"
        "--limite--\r\n";
    // The boundary given here must match the delimiter lines in the body, which add two leading
    // hyphens to it.
    Reply reply = api.post_raw("/app/conversations/" + std::to_string(id) + "/attachments", body,
                               "multipart/form-data; boundary=limite");
    ASSERT_EQ(reply.status, 201) << reply.body;
    // The backslashes that escaped the quotes are gone, while the quotes themselves and the
    // capital extension stay.
    EXPECT_EQ(reply.json_body()["file_name"], "proposta \"final\" v2.PDF");
}

// What a slow service is like to the client: the body goes in at the configured rate.
TEST(Upload, ReadsTheBodyNoFasterThanTheConfiguredRate) {
    Config config = test_config();
    config.upload_rate = 2 * 1024 * 1024;
    RunningService svc(config);
    Api api = Api::signed_in(svc.port());
    auto id = api.new_conversation("aurora/atlas-2");
    const auto start = std::chrono::steady_clock::now();
    Reply reply = api.upload(id, "lento.bin", std::string(1024 * 1024, 'l'), "application/octet-stream");
    EXPECT_EQ(reply.status, 201) << reply.body;
    // 1 MiB at 2 MiB per second takes about 500 ms, and 450 leaves some slack. With only a lower
    // bound, a slow machine cannot fail the test.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(450));
    EXPECT_EQ(reply.json_body()["size_bytes"], 1024 * 1024);
}

// A client that gives up midway (the person removed the file) leaves nothing behind: the next
// file gets the very next id.
TEST(Upload, AClientThatLeavesMidwayLeavesNoAttachment) {
    Config config = test_config();
    config.upload_rate = 1024 * 1024;
    RunningService svc(config);
    Api api = Api::signed_in(svc.port());
    auto id = api.new_conversation("aurora/atlas-2");
    // A completed upload gives the id from which the last check counts.
    const std::int64_t before = api.upload(id, "a.txt", "a", "text/plain").json_body()["id"];

    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(svc.port()));
    ::inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // The part has no closing delimiter, and its 200 KiB are far short of the 2,000,000 bytes
    // announced below, so the service is still expecting more when the socket closes.
    const std::string part = "--b\r\nContent-Disposition: form-data; name=\"file\"; filename=\"meio.bin\"\r\n\r\n" +
                             std::string(200 * 1024, 'm');
    const std::string head = "POST /app/conversations/" + std::to_string(id) +
                             "/attachments HTTP/1.1\r\nHost: 127.0.0.1\r\nCookie: " + api.cookie() +
                             "\r\nContent-Type: multipart/form-data; boundary=b\r\nContent-Length: 2000000\r\n\r\n";
    ASSERT_EQ(::send(fd, head.data(), head.size(), 0), static_cast<ssize_t>(head.size()));
    ASSERT_EQ(::send(fd, part.data(), part.size(), 0), static_cast<ssize_t>(part.size()));
    // At 1 MiB per second, 200 KiB take about 195 ms to read, so the service should have taken in
    // the whole part before the close.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ::close(fd);

    // Gives the service time to notice the close and drop the partial file before the next upload.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    Reply after = api.upload(id, "b.txt", "b", "text/plain");
    ASSERT_EQ(after.status, 201) << after.body;
    // If the abandoned file had used up an id, this one would be before + 2.
    EXPECT_EQ(after.json_body()["id"], before + 1);
}

TEST(Estimate, DependsOnTheModelAndTheFileSize) {
    RunningService svc;
    Api api = Api::signed_in(svc.port());
    auto id = api.new_conversation("aurora/atlas-2");
    auto upload = [&](std::size_t size) {
        // The nine header bytes are added to the requested size, so the files hold 50,009 and
        // 2,000,009 bytes.
        return api.upload(id, "doc.pdf", "%PDF-1.7\n" + std::string(size, 'x'), "application/pdf")
            .json_body()["id"]
            .get<std::int64_t>();
    };
    auto small = upload(50'000), large = upload(2'000'000);
    // Checks the range on every call and returns its upper end for comparison. EXPECT is used
    // because ASSERT cannot appear in a lambda that returns a value.
    auto estimate = [&](std::int64_t file, const std::string& model_query) {
        Reply r = api.get("/app/conversations/" + std::to_string(id) + "/attachments/" + std::to_string(file) +
                          "/estimate?model=" + model_query);
        EXPECT_EQ(r.status, 200) << r.body;
        json e = r.json_body();
        EXPECT_LT(e["brl_low"].get<double>(), e["brl_high"].get<double>());
        return e["brl_high"].get<double>();
    };
    // %2F is the encoded slash of the model name inside the query string.
    EXPECT_LT(estimate(small, "aurora%2Fatlas-2"), estimate(large, "aurora%2Fatlas-2"));
    // Asks only that the two models differ, without saying which one costs more.
    EXPECT_NE(estimate(large, "aurora%2Fatlas-2"), estimate(large, "cerrado%2Fipe-8b"));

    std::string base = "/app/conversations/" + std::to_string(id) + "/attachments/" + std::to_string(small) + "/estimate";
    // A missing model is a malformed request and gives 422; an unknown model or attachment gives
    // 404.
    EXPECT_EQ(api.get(base).status, 422);
    EXPECT_EQ(api.get(base + "?model=inexistente").status, 404);
    EXPECT_EQ(api.get("/app/conversations/" + std::to_string(id) + "/attachments/987654/estimate?model=aurora%2Fatlas-2").status,
              404);
}

}  // namespace
}  // namespace velunor::devservice::testing
