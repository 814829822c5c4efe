// The real game, without a window, on machines in network namespaces. By code through the
// match server: a joiner behind another port-keeping router connects directly, one behind a
// symmetric router through the relay, one on the host's own network over it. On a local
// network: three machines on one home's bridge, two of them hosting and the third looking;
// both hosts are found, a host in another home is not, and the one chosen takes the
// connection.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "tests/netns/Netns.h"

namespace {

class GameNetns : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string missing = netns::Topology::missing();
        if (!missing.empty()) {
            GTEST_SKIP() << "no network namespaces: " << missing;
        }
        net_ = std::make_unique<netns::Topology>();
        if (!net_->refused().empty()) {
            GTEST_SKIP() << "no network namespaces: " << net_->refused();
        }
        ASSERT_TRUE(net_->ok()) << net_->error();
    }

    void TearDown() override {
        const std::string homes = "/tmp/corvana-netns-" + std::to_string(::getpid());
        netns::sh("rm -rf " + homes);
    }

    // The game in `where` with `options`, with no window and a settings folder of its own.
    std::unique_ptr<netns::Process> game(const std::string& where, const std::string& options) {
        const std::string home = "/tmp/corvana-netns-" + std::to_string(::getpid()) + "/" + where;
        return std::make_unique<netns::Process>(
            net_->ns(where),
            std::vector<std::string>{"sh", "-c",
                                     "mkdir -p " + home +
                                         " && cd " CORVANA_BIN_DIR " && exec env HOME=" + home +
                                         " XDG_CONFIG_HOME=" + home +
                                         " SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy "
                                         "./corvana " +
                                         options});
    }
    std::unique_ptr<netns::Process> host(const std::string& where, int port) {
        return game(where, "--host " + std::to_string(port));
    }

    std::unique_ptr<netns::Topology> net_;
};

TEST_F(GameNetns, ByCodeTheWayDependsOnTheRouters) {
    netns::Process server(net_->ns("srv"),
                          {CORVANA_BIN_DIR "/corvana-server", "--stats-every", "0"});
    ASSERT_NE(server.waitFor("corvana-server", 3000), "") << server.transcript();
    // The budget runs from the joining program's start (its window-less start-up included)
    // to its connection.
    struct Case {
        const char* joiner;
        const char* path;
        int64_t budgetMs;
    };
    for (const Case& c : {Case{"b1", "direct", 2000}, Case{"c1", "relay", 5000},
                          Case{"a2", "local network", 2000}}) {
        SCOPED_TRACE(c.joiner);
        const std::unique_ptr<netns::Process> hosting = game("a1", "--host --server 203.0.113.1");
        const std::string said = hosting->waitFor("corvana: match code ", 20000);
        ASSERT_NE(said, "") << hosting->transcript();
        const std::string code = said.substr(said.rfind(' ') + 1);
        const auto started = std::chrono::steady_clock::now();
        const std::unique_ptr<netns::Process> joining =
            game(c.joiner, "--join " + code + " --server 203.0.113.1");
        const std::string found = joining->waitFor("corvana: the host was found", 20000);
        EXPECT_EQ(found, std::string("corvana: the host was found, connection ") + c.path)
            << joining->transcript();
        EXPECT_NE(joining->waitFor("corvana: connected to the host", 10000), "")
            << joining->transcript();
        const int64_t tookMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now() - started)
                                   .count();
        std::printf("connected by code, %s: %lld ms\n", c.path, static_cast<long long>(tookMs));
        EXPECT_LE(tookMs, c.budgetMs);
        EXPECT_NE(hosting->waitFor("corvana: the other player has joined", 10000), "")
            << hosting->transcript();
    }
}

TEST_F(GameNetns, BothHostsOnTheBridgeAreFoundAndTheChosenOneConnects) {
    const std::unique_ptr<netns::Process> first = host("a1", 28461);
    const std::unique_ptr<netns::Process> second = host("a2", 28500);
    // Behind another router: its broadcasts never reach this home.
    const std::unique_ptr<netns::Process> elsewhere = host("b1", 28461);

    // The games need a moment to start; each look lasts two seconds, a few are allowed.
    std::string transcript;
    for (int attempt = 0; attempt < 10; ++attempt) {
        netns::Process look(net_->ns("a3"), {CORVANA_BIN_DIR "/corvana-netprobe", "lan", "2"});
        look.wait(10000);
        transcript = look.transcript();
        if (transcript.find("10.0.1.2:28461") != std::string::npos &&
            transcript.find("10.0.1.3:28500") != std::string::npos) {
            break;
        }
    }
    EXPECT_NE(transcript.find("at 10.0.1.2:28461"), std::string::npos) << transcript;
    EXPECT_NE(transcript.find("at 10.0.1.3:28500"), std::string::npos) << transcript;
    EXPECT_EQ(transcript.find("10.0.2."), std::string::npos) << transcript;
    EXPECT_EQ(transcript.find("198.51.100."), std::string::npos) << transcript;

    // The second found is chosen (the order is the order of the answers).
    netns::Process pick(net_->ns("a3"), {CORVANA_BIN_DIR "/corvana-netprobe", "lan", "2", "2"});
    EXPECT_EQ(pick.wait(15000), 0) << pick.transcript();
    const std::string connected = pick.waitFor("connected to ", 1000);
    ASSERT_NE(connected, "") << pick.transcript();
    netns::Process& chosen =
        connected.find("10.0.1.2:28461") != std::string::npos ? *first : *second;
    EXPECT_NE(chosen.waitFor("corvana: the other player has joined", 5000), "")
        << chosen.transcript();
}

}  // namespace

namespace {

// Connected by code, then the server goes: a direct connection stays, a relayed one is lost
// as any lost connection is.
TEST_F(GameNetns, AServerThatStopsLeavesDirectConnectionsAndEndsRelayedOnes) {
    struct Case {
        const char* joiner;
        const char* path;
        bool lost;
    };
    for (const Case& c : {Case{"b1", "direct", false}, Case{"c1", "relay", true}}) {
        SCOPED_TRACE(c.joiner);
        netns::Process server(net_->ns("srv"),
                              {CORVANA_BIN_DIR "/corvana-server", "--stats-every", "0"});
        ASSERT_NE(server.waitFor("corvana-server", 3000), "") << server.transcript();
        const std::unique_ptr<netns::Process> hosting = game("a1", "--host --server 203.0.113.1");
        const std::string said = hosting->waitFor("corvana: match code ", 20000);
        ASSERT_NE(said, "") << hosting->transcript();
        const std::unique_ptr<netns::Process> joining =
            game(c.joiner, "--join " + said.substr(said.rfind(' ') + 1) + " --server 203.0.113.1");
        ASSERT_EQ(joining->waitFor("corvana: the host was found", 20000),
                  std::string("corvana: the host was found, connection ") + c.path)
            << joining->transcript();
        ASSERT_NE(joining->waitFor("corvana: connected to the host", 10000), "")
            << joining->transcript();
        server.kill();
        // The game calls a silent connection lost after three seconds; two more to be sure.
        const std::string lost = joining->waitFor("corvana: the connection to the host", 5000);
        EXPECT_EQ(!lost.empty(), c.lost) << joining->transcript();
    }
}

}  // namespace
