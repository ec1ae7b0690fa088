/*
 * Runs the real program as a child process and judges it from outside: by its first output line,
 * its exit status, its error text and the state file it leaves. The Program class owns the process
 * and the read ends of two pipes. A test reads the first line to learn that the program is up or
 * has given up, then signals it if needed and waits for the exit status. The last test needs no
 * process and checks the address parser directly.
 */
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <regex>

#include <gtest/gtest.h>
#include <httplib.h>

#include "devservice/config.h"

namespace velunor::devservice {
namespace {

namespace fs = std::filesystem;

// The real program in a child process, with its standard output and error read through pipes.
class Program {
public:
    explicit Program(std::vector<std::string> args) {
        int out[2], err[2];
        if (::pipe(out) != 0 || ::pipe(err) != 0) throw std::runtime_error("pipe");
        pid_ = ::fork();
        // In the child, descriptors 1 and 2 become the write ends of the pipes, so all the program
        // prints reaches the parent.
        if (pid_ == 0) {
            ::dup2(out[1], 1);
            ::dup2(err[1], 2);
            ::close(out[0]);
            ::close(err[0]);
            std::vector<char*> argv{const_cast<char*>(DEVSERVICE_PROGRAM)};
            for (auto& a : args) argv.push_back(a.data());
            // execv needs a null pointer at the end of the list and returns only on failure. _exit
            // then ends the child with 127 without running the exit handlers it inherited from the
            // test process.
            argv.push_back(nullptr);
            ::execv(DEVSERVICE_PROGRAM, argv.data());
            ::_exit(127);
        }
        ::close(out[1]);
        ::close(err[1]);
        // The parent has just closed its copies of the write ends. If it kept them, reads would
        // never see the end of the output and would block after the child is gone.
        out_ = out[0];
        err_ = err[0];
    }
    ~Program() {
        // A failed ASSERT can leave a test before wait; the child is then killed and reaped here
        // so that it does not outlive the test.
        if (pid_ > 0 && status_ < 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        ::close(out_);
        ::close(err_);
    }

    // The first line of standard output (empty when the program closed it first).
    std::string first_line() {
        // Reads one byte at a time so that nothing after the line break is consumed; stdout_rest
        // can continue from there. It blocks until a line or the end of output arrives.
        std::string line;
        char c;
        while (::read(out_, &c, 1) == 1 && c != '\n') line.push_back(c);
        return line;
    }
    void signal(int sig) { ::kill(pid_, sig); }
    // Exit status, or -1 when it ended by a signal.
    int wait() {
        int raw = 0;
        ::waitpid(pid_, &raw, 0);
        status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        return status_;
    }
    // Reads until the writer closes its end, so on a running program this blocks until it exits.
    std::string rest_of(int fd) {
        std::string text;
        char buffer[4096];
        for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, n);
        return text;
    }
    std::string stdout_rest() { return rest_of(out_); }
    std::string stderr_text() { return rest_of(err_); }

private:
    pid_t pid_ = -1;
    int out_ = -1, err_ = -1;
    int status_ = -1;
};

int port_in(const std::string& line) {
    std::smatch m;
    if (!std::regex_search(line, m, std::regex(R"(http://127\.0\.0\.1:(\d+))"))) return -1;
    return std::stoi(m[1]);
}

TEST(Program, StartsOnAFreePortSaysWhereAndStopsCleanlyOnEitherSignal) {
    for (int sig : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(sig);
        // The process id keeps simultaneous test runs apart. Removing an old file first makes the
        // later existence check prove that this run wrote it.
        fs::path state = fs::temp_directory_path() / ("devservice-program-" + std::to_string(::getpid()) + ".json");
        fs::remove(state);
        Program program({"--listen", "127.0.0.1:0", "--rate", "0", "--state", state.string()});
        // Doubles as the start signal: the call returns once the address is printed, so no sleep
        // is needed before connecting.
        std::string line = program.first_line();
        int port = port_in(line);
        ASSERT_GT(port, 0) << line;
        EXPECT_NE(line.find("demo@velunor.com.br"), std::string::npos);
        EXPECT_NE(line.find("velunor-demo"), std::string::npos);

        httplib::Client client("127.0.0.1", port);
        auto res = client.Post("/auth/login", R"({"email":"demo@velunor.com.br","password":"velunor-demo"})",
                               "application/json");
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 200);

        program.signal(sig);
        // Zero means the program handled the signal and exited by itself; death by the signal
        // would give -1. The error text is read only on failure, when the process has already
        // ended.
        EXPECT_EQ(program.wait(), 0) << program.stderr_text();
        EXPECT_TRUE(fs::exists(state));
        fs::remove(state);
    }
}

TEST(Program, RefusesAddressesOutsideLoopbackAndUnknownOptions) {
    for (std::vector<std::string> args : {std::vector<std::string>{"--listen", "0.0.0.0:0"},
                                          {"--listen", "192.168.0.10:8765"},
                                          {"--rate", "-1"},
                                          {"--upload-rate", "rápido"},
                                          {"--porta", "1"}}) {
        SCOPED_TRACE(args[0] + " " + args.back());
        Program program(args);
        // An empty line means that output closed without an address: the program gave up before
        // announcing itself. The exit status is then 2 and the reason goes to standard error.
        EXPECT_EQ(program.first_line(), "");
        EXPECT_EQ(program.wait(), 2);
        EXPECT_FALSE(program.stderr_text().empty());
    }
}

TEST(Program, HelpNamesTheOptionsAndTheDemoAccounts) {
    Program program({"--help"});
    // The output is drained before waiting, so the child cannot get stuck on a full pipe.
    std::string text = program.first_line() + "\n" + program.stdout_rest();
    EXPECT_EQ(program.wait(), 0);
    for (const char* word : {"--listen", "--state", "--rate", "--upload-rate", "8765", "#longa", "novo@velunor.com.br"})
        EXPECT_NE(text.find(word), std::string::npos) << word;
}

TEST(ListenAddress, OnlyLoopbackIsAccepted) {
    struct Case {
        const char* text;
        bool accepted;
        const char* host;
        int port;
    } cases[] = {
        {"127.0.0.1:0", true, "127.0.0.1", 0},     {"127.0.0.1:8765", true, "127.0.0.1", 8765},
        {"127.1.2.3:80", true, "127.1.2.3", 80},   {"localhost:9000", true, "127.0.0.1", 9000},
        {"[::1]:8080", true, "::1", 8080},         {"0.0.0.0:8765", false, "", 0},
        {"[::]:8765", false, "", 0},               {"10.0.0.1:8765", false, "", 0},
        {"example.com:80", false, "", 0},          {"127.0.0.1", false, "", 0},
        {"127.0.0.1:70000", false, "", 0},         {"127.0.0.1:-1", false, "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto parsed = parse_listen(c.text);
        // ASSERT, because the checks below dereference the result and must not run on an empty
        // one.
        ASSERT_EQ(parsed.has_value(), c.accepted);
        if (c.accepted) {
            EXPECT_EQ(parsed->first, c.host);
            EXPECT_EQ(parsed->second, c.port);
        }
    }
}

}  // namespace
}  // namespace velunor::devservice
