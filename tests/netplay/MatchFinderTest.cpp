// A session's search for the other program through the real match server on loopback: the
// host's code, the joiner connected where the rendezvous found the host and both saying how,
// a new room (and code) for the host once its player has left, the same room while its match
// holds the seat for a player who comes back by the code, and a code nobody holds.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/net/EnetTransport.h"
#include "engine/net/MatchCode.h"
#include "game/netplay/MatchFinder.h"
#include "server/UdpServer.h"

namespace {

uint64_t wallMs() {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

class MatchFinderTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        server::ServerLimits limits;
        limits.playerSettledMs = kSettledMs;
        udp_ = server::UdpServer::open(
            "127.0.0.1", 0, limits, [](std::string_view) {}, error);
        ASSERT_NE(udp_, nullptr) << error;
        server_ = {0x7F000001, udp_->port()};
        thread_ = std::thread([this] { udp_->run(server::RunOptions{0}); });
        hostPort_ = net::EnetTransport::host(0, error, "127.0.0.1");
        joinPort_ = net::EnetTransport::unconnected(error);
        ASSERT_NE(hostPort_, nullptr) << error;
        ASSERT_NE(joinPort_, nullptr) << error;
        host_ = std::make_unique<netplay::MatchFinder>(*hostPort_, server_, std::nullopt, wallMs,
                                                       said(), said());
    }
    void TearDown() override {
        joiner_.reset();
        host_.reset();
        udp_->stop();
        thread_.join();
    }
    netplay::MatchFinder::Say said() {
        return [this](const std::string& line) { lines_.push_back(line); };
    }
    void join(const std::string& code) {
        joiner_ = std::make_unique<netplay::MatchFinder>(*joinPort_, server_, net::parseCode(code),
                                                         wallMs, said(), said());
    }
    // Polls both finders and both transports until `done`, at most `ms`.
    bool until(const std::function<bool()>& done, uint64_t ms) {
        const uint64_t end = wallMs() + ms;
        while (wallMs() < end) {
            for (auto [finder, port, connected] :
                 {std::tuple{host_.get(), hostPort_.get(), &hostConnected_},
                  std::tuple{joiner_.get(), joinPort_.get(), &joinConnected_}}) {
                while (std::optional<net::TransportEvent> event = port->receive()) {
                    if (event->kind == net::TransportEvent::Kind::Connected) {
                        *connected = true;
                    } else if (event->kind == net::TransportEvent::Kind::Lost) {
                        *connected = false;
                    }
                }
                if (finder != nullptr) {
                    const bool held = finder == host_.get() && seatHeld_;
                    alive_ = finder->poll(*connected || held) && alive_;
                }
            }
            if (done()) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    bool heard(const std::string& part) const {
        for (const std::string& line : lines_) {
            if (line.find(part) != std::string::npos) {
                return true;
            }
        }
        return false;
    }

    std::unique_ptr<server::UdpServer> udp_;
    std::thread thread_;
    net::Endpoint server_;
    std::unique_ptr<net::EnetTransport> hostPort_;
    std::unique_ptr<net::EnetTransport> joinPort_;
    std::unique_ptr<netplay::MatchFinder> host_;
    std::unique_ptr<netplay::MatchFinder> joiner_;
    // The server replaces a player not relayed this soon after its pairing.
    static constexpr uint32_t kSettledMs = 1500;
    bool seatHeld_ = false;  // the host's match waits for its player
    bool hostConnected_ = false;
    bool joinConnected_ = false;
    bool alive_ = true;
    std::vector<std::string> lines_;
};

TEST_F(MatchFinderTest, TheJoinerConnectsByCodeAndALeavingPlayerGetsTheHostANewCode) {
    ASSERT_TRUE(until([this] { return !host_->code().empty(); }, 3000));
    const std::string code = host_->code();
    EXPECT_TRUE(heard("match code " + code));
    EXPECT_EQ(host_->path(), "");

    join(code);
    ASSERT_TRUE(until([this] { return hostConnected_ && joinConnected_; }, 5000));
    // On one machine the way is the address the server saw or the host's own on its network.
    for (netplay::MatchFinder* finder : {host_.get(), joiner_.get()}) {
        EXPECT_TRUE(finder->path() == "direct" || finder->path() == "local network")
            << finder->path();
    }
    EXPECT_TRUE(heard("the host was found, connection " + joiner_->path()));

    // The player leaves: the room was used up, so the host asks for a new one.
    joiner_.reset();
    joinPort_->disconnect();
    ASSERT_TRUE(until([this] { return !hostConnected_; }, 5000));
    ASSERT_TRUE(until([&] { return !host_->code().empty() && host_->code() != code; }, 3000))
        << host_->code();
    EXPECT_TRUE(alive_);
    EXPECT_FALSE(host_->failed());
}

TEST_F(MatchFinderTest, AHostHoldingTheSeatKeepsItsCodeAndThePlayerComesBackByIt) {
    ASSERT_TRUE(until([this] { return !host_->code().empty(); }, 3000));
    const std::string code = host_->code();
    join(code);
    ASSERT_TRUE(until([this] { return hostConnected_ && joinConnected_; }, 5000));

    // The joiner goes down in the match and is started again at once, on a new socket: the
    // server still counts the old one as the player for a while, and the joiner asks again.
    seatHeld_ = true;
    joiner_.reset();
    joinPort_->disconnect();
    std::string error;
    joinPort_ = net::EnetTransport::unconnected(error);
    ASSERT_NE(joinPort_, nullptr) << error;
    joinConnected_ = false;
    ASSERT_TRUE(until([this] { return !hostConnected_; }, 5000));
    join(code);
    joiner_->keepTrying(3 * kSettledMs + 2000);
    ASSERT_TRUE(until([this] { return hostConnected_ && joinConnected_; }, 3 * kSettledMs + 4000));
    EXPECT_TRUE(heard("no match is waiting under that code; asking again"));
    EXPECT_EQ(host_->code(), code);
    EXPECT_TRUE(alive_);
}

TEST_F(MatchFinderTest, ACodeNobodyHoldsEndsTheJoinersSearchWithTheReason) {
    ASSERT_TRUE(until([this] { return !host_->code().empty(); }, 3000));
    // Any other code: the server holds only the host's.
    const std::string other = host_->code() == "KXT-MRW" ? "KXT-MRY" : "KXT-MRW";
    join(other);
    ASSERT_TRUE(until([this] { return !alive_; }, 6000));
    EXPECT_FALSE(joinConnected_);
    EXPECT_FALSE(lines_.empty());
    EXPECT_TRUE(joiner_->code().empty());
}

}  // namespace
