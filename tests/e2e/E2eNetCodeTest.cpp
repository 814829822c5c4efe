// The two programs find each other through a match server of this build on loopback: the
// joiner by the host's match code, on its command line or typed on its network screen, a
// watcher by the same code, a joiner started again with it, and a server that does not answer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "tests/e2e/E2eNetFixture.h"

namespace e2e {
namespace {

TEST_F(E2eNetTest, AJoinerFindsTheHostByItsCodeAndTheMatchSaysHowItWentThere) {
    startLoopbackServer();
    if (HasFatalFailure()) {
        return;
    }
    e2e::TempFolder folder;
    const std::string& dir = folder.path();
    const std::string code = startHostWithACode("code-host", {"--record", dir + "/host.cvr"});
    ASSERT_FALSE(code.empty());
    // Given as the player would type it: lower case.
    std::string typed = code;
    std::transform(typed.begin(), typed.end(), typed.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    joiner_ =
        std::make_unique<Game>(*joinX_, "code-join",
                               std::vector<std::string>{"--record", dir + "/join.cvr", "--join",
                                                        typed, "--server", serverAt_});
    ASSERT_TRUE(joiner_->started());
    connectAndStart();
    if (HasFatalFailure()) {
        return;
    }
    playToTheEnd();
    // Both on one machine: the joiner reaches the host at the address the server saw, or at
    // the one the host gave as its own on the local network.
    for (Game* game : {host_.get(), joiner_.get()}) {
        EXPECT_TRUE(std::regex_search(game->output(), std::regex("network session: .*, connection "
                                                                 "(direct|local network)")))
            << game->output();
    }
    const auto [sameCode, sameSaid] =
        runTool("corvana-journal-diff", {dir + "/host.cvr", dir + "/join.cvr"}, dir + "/diff");
    EXPECT_EQ(sameCode, 0) << sameSaid;
}

// A watcher by the code as well, mid-match: it takes nobody's place, and checks the match
// in step with the players to its end.
TEST_F(E2eNetTest, AWatcherByTheCodeComesBesideTheJoinerAndChecksTheMatch) {
    startLoopbackServer();
    if (HasFatalFailure()) {
        return;
    }
    const std::string code = startHostWithACode("codewatch-host");
    ASSERT_FALSE(code.empty());
    joiner_ = std::make_unique<Game>(
        *joinX_, "codewatch-join", std::vector<std::string>{"--join", code, "--server", serverAt_});
    ASSERT_TRUE(joiner_->started());
    connectAndStart();
    if (HasFatalFailure()) {
        return;
    }
    XServer watchX;
    ASSERT_TRUE(watchX.ok()) << "no X server could be started";
    Game watcher(watchX, "codewatch-watch", {"--watch", code, "--server", serverAt_});
    ASSERT_TRUE(watcher.started());
    // Escape through its intro, and no further: in the match Escape stops watching.
    ASSERT_TRUE(waitForOutput(watcher, "watching a match", 60000, [&] {
        if (watcher.output().find("watching a match") == std::string::npos) {
            watchX.press("Escape");
        }
    })) << watcher.output();
    ASSERT_TRUE(waitForOutput(watcher, "caught up with the players", 30000)) << watcher.output();
    EXPECT_NE(host_->output().find("a watcher has joined"), std::string::npos) << host_->output();
    playToTheEnd();
    ASSERT_TRUE(waitForOutput(watcher, "watched a match:", 20000)) << watcher.output();
    EXPECT_NE(watcher.output().find("checked in step with the players"), std::string::npos)
        << watcher.output();
    EXPECT_EQ(watcher.output().find("out of step"), std::string::npos) << watcher.output();
    EXPECT_TRUE(watcher.running());
}

// The joiner found by the code, killed mid-match and started again with the same code: the
// host's room is still there, the server pairs the new program in place of the old one, and
// it takes its seat back through it.
TEST_F(E2eNetTest, AKilledJoinerStartedAgainWithTheCodeTakesItsSeatBack) {
    startLoopbackServer();
    if (HasFatalFailure()) {
        return;
    }
    seatTakenBack({"--host", std::to_string(hostPort_), "--server", serverAt_}, [&] {
        EXPECT_TRUE(waitForOutput(*host_, "match code ", 20000)) << host_->output();
        const std::string code = codeIn(host_->output());
        return code.empty() ? std::vector<std::string>{}
                            : std::vector<std::string>{"--join", code, "--server", serverAt_};
    });
    if (HasFatalFailure()) {
        return;
    }
    EXPECT_NE(joiner_->output().find("the host was found, connection"), std::string::npos)
        << joiner_->output();
}

// The server's port with nothing behind it: the joiner says so within five seconds and
// plays on alone; a code without any server is refused at once.
TEST_F(E2eNetTest, AMatchServerThatDoesNotAnswerIsToldWithinFiveSeconds) {
    const std::vector<int> ports = freeUdpPorts(1);
    ASSERT_EQ(ports.size(), 1U);
    joiner_ =
        std::make_unique<Game>(*joinX_, "code-nobody",
                               std::vector<std::string>{"--join", "KXT-MRW", "--server",
                                                        "127.0.0.1:" + std::to_string(ports[0])});
    ASSERT_TRUE(joiner_->started());
    const int64_t start = e2e::wallMs();
    ASSERT_TRUE(waitForOutput(*joiner_, "does not answer", 10000)) << joiner_->output();
    EXPECT_LE(e2e::wallMs() - start, 5000) << joiner_->output();
    EXPECT_TRUE(joiner_->running());

    e2e::TempFolder folder;
    const auto [code, said] = runTool("corvana", {"--join", "KXT-MRW"}, folder.path() + "/out");
    EXPECT_EQ(code, 1) << said;
    EXPECT_NE(said.find("match server"), std::string::npos) << said;
}

// The joiner started without an option: F1 in its menu, the code typed on the network screen
// and Return; then the match as from the command line.
TEST_F(E2eNetTest, ACodeTypedOnTheNetworkScreenJoinsTheMatch) {
    startLoopbackServer();
    if (HasFatalFailure()) {
        return;
    }
    // The joiner first, so that it goes through its intro while the host finds its code.
    joiner_ = std::make_unique<Game>(*joinX_, "screen-join",
                                     std::vector<std::string>{"--server", serverAt_});
    ASSERT_TRUE(joiner_->started());
    const std::string code = startHostWithACode("screen-host");
    ASSERT_FALSE(code.empty());
    typeOnTheNetworkScreen(code);
    if (HasFatalFailure()) {
        return;
    }
    connectAndStart();
    if (HasFatalFailure()) {
        return;
    }
    playToTheEnd();
    EXPECT_TRUE(std::regex_search(joiner_->output(), std::regex("network session: .*, connection "
                                                                "(direct|local network)")))
        << joiner_->output();
}

}  // namespace
}  // namespace e2e
