// How the program starts and refuses to start, seen from outside the process.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace velunor::e2e {
namespace {

struct Outcome {
    int status;
    std::string output;
};

// Standard error is merged into the output, so a test sees messages from both. Reading to the end
// comes before pclose(), which waits for the command and yields its status.
Outcome run(const std::string& command) {
    Outcome outcome{};
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe)) outcome.output += buffer;
    outcome.status = WEXITSTATUS(pclose(pipe));
    return outcome;
}

std::string program_path() { return VELUNOR_BINARY; }

TEST(Startup, WithoutADisplayItSaysSoOnOneLineAndFails) {
    // Both variables go, since GTK could otherwise open a Wayland display.
    const Outcome outcome = run("env -u DISPLAY -u WAYLAND_DISPLAY " + program_path());
    EXPECT_NE(outcome.status, 0);
    // Equality, not a search: one extra warning line fails the test.
    EXPECT_EQ(outcome.output, "erro ao iniciar o Velunor Desktop: não foi possível abrir o display\n");
}

TEST(Startup, VersionAndHelpAnswerWithoutStartingTheShell) {
    // With no display to open, an answer shows that the option is handled before the shell needs
    // one.
    EXPECT_EQ(run("env -u DISPLAY " + program_path() + " --version").output, "Velunor Desktop 0.1.0\n");
    const Outcome help = run("env -u DISPLAY " + program_path() + " --help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.output.find("--automation"), std::string::npos);
    const Outcome unknown = run(program_path() + " --bogus");
    EXPECT_EQ(unknown.status, 2);
    EXPECT_NE(unknown.output.find("--bogus"), std::string::npos);
}

}  // namespace
}  // namespace velunor::e2e
