// Each program in a home of its own behind a router made of network namespaces (root, else
// skipped), the match server on the public side: a direct match by the code, a match the
// server's relay carries from behind a symmetric router, a seat taken back and a blackout
// ridden out through that relay.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tests/e2e/E2eNetFixture.h"
#include "tests/netns/Netns.h"

namespace e2e {
namespace {

// The namespaces of tests/netns, or why the test is skipped.
std::unique_ptr<netns::Topology> homes(std::string& skip) {
    skip = netns::Topology::missing();
    if (!skip.empty()) {
        return nullptr;
    }
    auto net = std::make_unique<netns::Topology>();
    skip = net->refused();
    return skip.empty() ? std::move(net) : nullptr;
}

// Each program in a home of its own behind a router, each in its own X server: the code read
// off the host's output and typed on the joiner's network screen, then a match to the end.
TEST_F(E2eNetTest, BehindTwoRoutersACodeTypedOnTheScreenJoinsDirectly) {
    std::string skip;
    const std::unique_ptr<netns::Topology> homesMade = homes(skip);
    if (homesMade == nullptr) {
        GTEST_SKIP() << "no network namespaces: " << skip;
    }
    netns::Topology& net = *homesMade;
    ASSERT_TRUE(net.ok()) << net.error();
    netns::Process server(net.ns("srv"), {CORVANA_BIN_DIR "/corvana-server", "--stats-every", "0"});
    ASSERT_NE(server.waitFor("corvana-server", 3000), "") << server.transcript();
    host_ = std::make_unique<Game>(*hostX_, "ns-host",
                                   std::vector<std::string>{"--host", "--server", "203.0.113.1"},
                                   Game::InNetns{net.ns("a1")});
    joiner_ = std::make_unique<Game>(*joinX_, "ns-join",
                                     std::vector<std::string>{"--server", "203.0.113.1"},
                                     Game::InNetns{net.ns("b1")});
    ASSERT_TRUE(host_->started() && joiner_->started());
    ASSERT_TRUE(waitForOutput(*host_, "match code ", 30000)) << host_->output();
    const std::string code = codeIn(host_->output());
    ASSERT_FALSE(code.empty()) << host_->output();
    typeOnTheNetworkScreen(code);
    if (HasFatalFailure()) {
        return;
    }
    connectAndStart();
    if (HasFatalFailure()) {
        return;
    }
    playToTheEnd();
    for (Game* game : {host_.get(), joiner_.get()}) {
        EXPECT_NE(game->output().find(", connection direct"), std::string::npos) << game->output();
    }
}

// Played to the end through the relay, both record the same journal.
TEST_F(E2eNetTest, BehindASymmetricRouterTheRelayCarriesTheMatchAndTheJournalsAgree) {
    std::string skip;
    const std::unique_ptr<netns::Topology> homesMade = homes(skip);
    if (homesMade == nullptr) {
        GTEST_SKIP() << "no network namespaces: " << skip;
    }
    netns::Topology& net = *homesMade;
    ASSERT_TRUE(net.ok()) << net.error();
    e2e::TempFolder folder;
    const std::string& dir = folder.path();
    const std::unique_ptr<netns::Process> server = startRelayedMatch(net, dir);
    if (HasFailure()) {
        return;
    }
    playToTheEnd();
    for (Game* game : {host_.get(), joiner_.get()}) {
        EXPECT_NE(game->output().find(", connection relay"), std::string::npos) << game->output();
    }
    const auto [sameCode, sameSaid] =
        runTool("corvana-journal-diff", {dir + "/host.cvr", dir + "/join.cvr"}, dir + "/diff");
    EXPECT_EQ(sameCode, 0) << sameSaid;
}

// The joiner behind the symmetric router killed in a relayed match and started again with
// the code: once its old side of the relay is quiet the server pairs it again, its new relay
// carries the rest of the match, and it takes its seat back.
TEST_F(E2eNetTest, BehindASymmetricRouterAKilledJoinerTakesItsSeatBackThroughTheRelay) {
    std::string skip;
    const std::unique_ptr<netns::Topology> homesMade = homes(skip);
    if (homesMade == nullptr) {
        GTEST_SKIP() << "no network namespaces: " << skip;
    }
    netns::Topology& net = *homesMade;
    ASSERT_TRUE(net.ok()) << net.error();
    netns::Process server(net.ns("srv"), {CORVANA_BIN_DIR "/corvana-server", "--stats-every", "0"});
    ASSERT_NE(server.waitFor("corvana-server", 3000), "") << server.transcript();
    seatTakenBack(
        {"--host", "--server", "203.0.113.1"},
        [&] {
            EXPECT_TRUE(waitForOutput(*host_, "match code ", 30000)) << host_->output();
            const std::string code = codeIn(host_->output());
            return code.empty()
                       ? std::vector<std::string>{}
                       : std::vector<std::string>{"--join", code, "--server", "203.0.113.1"};
        },
        net.ns("a1"), net.ns("c1"));
    if (HasFatalFailure()) {
        return;
    }
    EXPECT_NE(joiner_->output().find("the host was found, connection relay"), std::string::npos)
        << joiner_->output();
    EXPECT_NE(server.waitFor("player ", 5000).find("no longer heard"), std::string::npos)
        << server.transcript();
}

// The joiner's home goes dark for a few seconds in a relayed match: both hold it, the joiner
// calls the server's relay again from the same socket, and the match plays on to its end with
// the same journal on both.
TEST_F(E2eNetTest, ABlackoutOfARelayedMatchIsRiddenOutThroughTheRelay) {
    std::string skip;
    const std::unique_ptr<netns::Topology> homesMade = homes(skip);
    if (homesMade == nullptr) {
        GTEST_SKIP() << "no network namespaces: " << skip;
    }
    netns::Topology& net = *homesMade;
    ASSERT_TRUE(net.ok()) << net.error();
    e2e::TempFolder folder;
    const std::string& dir = folder.path();
    const std::unique_ptr<netns::Process> server = startRelayedMatch(net, dir);
    if (HasFailure()) {
        return;
    }
    e2e::sleepMs(2000);
    ASSERT_TRUE(net.cut("rc", true)) << net.error();
    for (Game* game : {host_.get(), joiner_.get()}) {
        EXPECT_TRUE(waitForOutput(*game, "waiting for it to come back", 10000)) << game->output();
    }
    e2e::sleepMs(1000);
    ASSERT_TRUE(net.cut("rc", false)) << net.error();
    for (Game* game : {host_.get(), joiner_.get()}) {
        EXPECT_TRUE(waitForOutput(*game, "the other player is back", 15000)) << game->output();
    }
    if (HasFailure()) {
        return;
    }
    e2e::sleepMs(2000);
    playToTheEnd();
    for (Game* game : {host_.get(), joiner_.get()}) {
        EXPECT_NE(game->output().find(", connection relay"), std::string::npos) << game->output();
        EXPECT_NE(game->output().find("1 interruption ("), std::string::npos) << game->output();
    }
    const auto [sameCode, sameSaid] =
        runTool("corvana-journal-diff", {dir + "/host.cvr", dir + "/join.cvr"}, dir + "/diff");
    EXPECT_EQ(sameCode, 0) << sameSaid;
}

}  // namespace
}  // namespace e2e
