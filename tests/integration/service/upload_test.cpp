// Uploading local files: the exact multipart body the service receives, and files that are
// refused before anything is sent.
#include <filesystem>
#include <fstream>
#include <regex>

#include <sys/stat.h>

#include "common/worker_pool.h"
#include "raw_server.h"
#include "service/upload.h"
#include "service_calls.h"

namespace velunor::testing {
namespace {

namespace fs = std::filesystem;

// Each test works in a scratch directory named with the process id, so test programs running at
// once don't share files.
class Upload : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("velunor-upload-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // The stream is a temporary that closes when its statement ends, so the content is written out
    // before the path is returned. The string's own length keeps NUL bytes.
    fs::path write(const std::string& name, const std::string& content) {
        const fs::path path = dir_ / name;
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }

    // Blocks until the callback has its Result. The path is a std::string so that a case can put a
    // NUL inside it; conversation 12 reappears in the expected request target.
    Result upload(service::ApiState& state, const std::string& path, std::int64_t conversation = 12) {
        return await([&](Done done) { service::upload_attachment(state, pool_, conversation, path, done); });
    }

    fs::path dir_;
    WorkerPool pool_{2};
};

// Content-Length counts bytes, not characters, so bodies with accents are announced correctly;
// answer(200, "{}") gives 2. The constant reason phrase cannot be the source of an expected
// message.
std::string answer(int status, const std::string& body) {
    return "HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Type: application/json\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

TEST_F(Upload, PostsOnePartWithTheNameTheMediaTypeAndTheBytes) {
    struct Case {
        std::string name;
        std::string content;
        std::string quoted_name;
        std::string media_type;
    };
    // Length 16 covers the 15 bytes written in the first literal plus its closing NUL; without it
    // the content would stop after %PDF-1.7. Its CRLF and two hyphens resemble a boundary line and
    // must arrive unchanged. The .ts row expects a video type, whatever the file holds.
    const std::vector<Case> cases = {
        {"Relatório final.PDF", std::string("%PDF-1.7\0\xFF\r\n--x", 16), "Relatório final.PDF", "application/pdf"},
        {"diz \"oi\".txt", "oi", "diz \\\"oi\\\".txt", "text/plain"},
        {"vazio.md", "", "vazio.md", "text/markdown"},
        {"Makefile", "all:", "Makefile", "application/octet-stream"},
        {"main.ts", "let x", "main.ts", "video/vnd.dlna.mpeg-tts"},
    };
    RawServer server([](const RawRequest&, RawConnection& connection) {
        connection.send(answer(200, R"({"id":41,"filename":"x"})"));
    });
    auto state = make_state(server.base());
    state->set_cookie("session=up");
    // One server takes all the uploads, so request i belongs to case i. Asserting the count before
    // indexing also shows that an upload sends a single request.
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        const Result result = upload(*state, write(c.name, c.content).string());
        EXPECT_EQ(result, Result(Json::parse(R"({"id":41,"filename":"x"})")));

        ASSERT_EQ(server.requests().size(), i + 1);
        const RawRequest request = server.requests()[i];
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.target, "/app/conversations/12/attachments");
        ASSERT_NE(request.header("content-type"), nullptr);
        std::smatch typed;
        const std::string content_type = *request.header("content-type");
        // Four groups of 16 hex digits and three hyphens make 67 characters, within the 70 that
        // multipart allows. The inner group doesn't capture, so typed[1] is the whole boundary;
        // typed points into content_type, which must outlive it.
        ASSERT_TRUE(std::regex_match(content_type, typed,
                                     std::regex("multipart/form-data; boundary=((?:[0-9a-f]{16}-){3}[0-9a-f]{16})")))
            << content_type;
        const std::string boundary = typed[1];
        const std::string expected = "--" + boundary +
                                     "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"" + c.quoted_name +
                                     "\"\r\nContent-Type: " + c.media_type + "\r\n\r\n" + c.content + "\r\n--" +
                                     boundary + "--\r\n";
        EXPECT_EQ(request.body, expected);
        EXPECT_EQ(*request.header("content-length"), std::to_string(expected.size()));
        EXPECT_EQ(*request.header("cookie"), "session=up");
    }
    EXPECT_NE(*server.requests()[0].header("content-type"), *server.requests()[1].header("content-type"))
        << "each upload draws a new boundary";
}

TEST_F(Upload, TheServiceAnswerDecidesTheOutcome) {
    struct Case {
        int status;
        std::string body;
        std::uint16_t error_status;
        std::string message;
    };
    // An error status shows the JSON detail, or Erro and the number without one; a 2xx that isn't
    // JSON is an error that keeps its status. The first body contains )" itself, hence the raw
    // string delimiter j.
    const std::vector<Case> cases = {
        {413, R"j({"detail":"Arquivo grande demais (máx. 20 MB)"})j", 413, "Arquivo grande demais (máx. 20 MB)"},
        {415, "<html>no</html>", 415, "Erro 415"},
        {200, "", 200, "Resposta inválida da API"},
        {201, "criado", 201, "Resposta inválida da API"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        RawServer server([&](const RawRequest&, RawConnection& connection) { connection.send(answer(c.status, c.body)); });
        auto state = make_state(server.base());
        expect_error(upload(*state, write("a.png", "png").string()), c.error_status, c.message);
    }
}

TEST_F(Upload, OnlyRegularFilesAreReadAndNothingIsSentOtherwise) {
    // Opening a FIFO for reading normally blocks until a writer appears, and /dev/zero never ends,
    // so both have to be refused by their kind.
    const fs::path fifo = dir_ / "fila";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_directories(dir_ / "pasta");
    struct Case {
        std::string path;
        std::string description;
    };
    // The explicit length 3 keeps the NUL in the last path, which must fail as a whole rather than
    // be cut to "a".
    const std::vector<Case> cases = {
        {(dir_ / "nao-existe.pdf").string(), "No such file or directory"},
        {(dir_ / "pasta").string(), "Is a directory"},
        {fifo.string(), "não é um arquivo comum"},
        {"/dev/zero", "não é um arquivo comum"},
        {std::string("a\0b", 3), "Invalid argument"},
    };
    RawServer server([](const RawRequest&, RawConnection& connection) { connection.send(answer(200, "{}")); });
    auto state = make_state(server.base());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        expect_error(upload(*state, c.path), 0, "Não consegui ler o arquivo: " + c.description);
    }
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(Upload, AnUnreachableServiceIsAConnectionFailure) {
    auto state = make_state("http://127.0.0.1:" + std::to_string(closed_port()));
    const Result result = upload(*state, write("a.txt", "x").string());
    // The error is read only once the result is known to hold one. Status 0 also marks unreadable
    // files, so the message prefix tells the two apart.
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().status, 0);
    EXPECT_TRUE(result.error().message.starts_with("Falha de conexão: "));
}

}  // namespace
}  // namespace velunor::testing
