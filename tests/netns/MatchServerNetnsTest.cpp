// The match server and two programs over real routers: homes behind masquerading routers in
// network namespaces, the server on a public network between them. Port-keeping routers on
// both sides connect directly, a symmetric one falls back to the relay, two programs behind
// one router meet on their own network, a blocked server is reported in time, and a server
// killed mid-match leaves direct matches playing while relayed ones end.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/netns/Netns.h"

namespace {

const std::string kServer = "203.0.113.1:28462";

class MatchServerNetns : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string missing = netns::Topology::missing();
        if (!missing.empty()) {
            GTEST_SKIP() << "no network namespaces: " << missing;
        }
        net_ = std::make_unique<netns::Topology>();
        if (!net_->refused().empty()) {
            // A container without the rights to make namespaces lands here, not as a failure.
            GTEST_SKIP() << "no network namespaces: " << net_->refused();
        }
        ASSERT_TRUE(net_->ok()) << net_->error();
    }

    std::unique_ptr<netns::Process> start(const std::string& where, std::vector<std::string> argv) {
        return std::make_unique<netns::Process>(net_->ns(where), argv);
    }
    std::unique_ptr<netns::Process> startServer() {
        auto server = start("srv", {CORVANA_BIN_DIR "/corvana-server", "--stats-every", "0"});
        EXPECT_NE(server->waitFor("corvana-server", 3000), "") << server->transcript();
        return server;
    }
    std::unique_ptr<netns::Process> host(const std::string& where, int seconds) {
        return start(
            where, {CORVANA_BIN_DIR "/corvana-netprobe", "host", kServer, std::to_string(seconds)});
    }
    // The host's code, read from its output.
    static std::string codeOf(netns::Process& host) {
        const std::string line = host.waitFor("code ", 3000);
        return line.empty() ? "" : line.substr(5);
    }
    std::unique_ptr<netns::Process> join(const std::string& where, const std::string& code,
                                         int seconds) {
        return start(where, {CORVANA_BIN_DIR "/corvana-netprobe", "join", kServer, code,
                             std::to_string(seconds)});
    }
    // "path X after N ms": N.
    static int afterMs(const std::string& line) {
        const std::size_t at = line.rfind("after ");
        return at == std::string::npos ? -1 : std::atoi(line.c_str() + at + 6);
    }

    // Both sides connect over `path` within `withinMs` of the joiner's start, and hear each
    // other.
    void expectMatch(netns::Process& h, netns::Process& j, const std::string& path, int withinMs) {
        const std::string joined = j.waitFor("path ", 8000);
        EXPECT_EQ(joined.substr(0, joined.rfind(" after")), "path " + path) << j.transcript();
        const std::string connected = j.waitFor("connected after", 8000);
        ASSERT_NE(connected, "") << j.transcript() << h.transcript();
        EXPECT_LE(afterMs(connected), withinMs) << j.transcript();
        ASSERT_NE(h.waitFor("connected", 3000), "") << h.transcript();
        const std::string heard = j.waitFor("received ", 3000);
        EXPECT_GT(std::atoi(heard.c_str() + 9), 0) << j.transcript();
    }

    std::unique_ptr<netns::Topology> net_;
};

TEST_F(MatchServerNetns, PortKeepingRoutersConnectDirectly) {
    auto server = startServer();
    auto h = host("a1", 2);
    auto j = join("b1", codeOf(*h), 2);
    ASSERT_NO_FATAL_FAILURE(expectMatch(*h, *j, "direct", 2000));
    EXPECT_EQ(j->wait(5000), 0) << j->transcript();
    EXPECT_EQ(h->wait(5000), 0) << h->transcript();
}

TEST_F(MatchServerNetns, ASymmetricRouterFallsBackToTheRelay) {
    auto server = startServer();
    auto h = host("c1", 2);
    auto j = join("a1", codeOf(*h), 2);
    ASSERT_NO_FATAL_FAILURE(expectMatch(*h, *j, "relay", 5000));
    EXPECT_EQ(j->wait(5000), 0) << j->transcript();
    EXPECT_EQ(h->wait(5000), 0) << h->transcript();
}

TEST_F(MatchServerNetns, TwoBehindOneRouterMeetOnTheirOwnNetwork) {
    auto server = startServer();
    auto h = host("a1", 2);
    auto j = join("a2", codeOf(*h), 2);
    ASSERT_NO_FATAL_FAILURE(expectMatch(*h, *j, "local network", 2000));
    EXPECT_EQ(j->wait(5000), 0) << j->transcript();
}

TEST_F(MatchServerNetns, ABlockedServerIsReportedWithinFiveSeconds) {
    auto server = startServer();
    ASSERT_TRUE(net_->blockServer("rb", 28462)) << net_->error();
    auto h = host("b1", 2);
    const std::string failed = h->waitFor("failed: ", 5000);
    EXPECT_EQ(failed, "failed: the match server at " + kServer +
                          " does not answer (is UDP to it "
                          "blocked?)")
        << h->transcript();
    EXPECT_EQ(h->wait(1000), 2);
}

TEST_F(MatchServerNetns, AKilledServerLeavesDirectMatchesPlayingAndEndsRelayedOnes) {
    auto server = startServer();
    auto directHost = host("a1", 6);
    auto directJoin = join("b1", codeOf(*directHost), 6);
    auto relayHost = host("c1", 6);
    auto relayJoin = join("a2", codeOf(*relayHost), 6);
    ASSERT_NO_FATAL_FAILURE(expectMatch(*directHost, *directJoin, "direct", 2000));
    ASSERT_NO_FATAL_FAILURE(expectMatch(*relayHost, *relayJoin, "relay", 5000));
    server->kill();
    // ENet gives a silent peer up after 3 s.
    EXPECT_NE(relayJoin->waitFor("lost", 5000), "") << relayJoin->transcript();
    EXPECT_EQ(relayJoin->wait(1000), 3);
    EXPECT_NE(relayHost->waitFor("lost", 5000), "") << relayHost->transcript();
    EXPECT_EQ(directJoin->wait(8000), 0) << directJoin->transcript();
    EXPECT_EQ(directHost->wait(8000), 0) << directHost->transcript();
}

}  // namespace
