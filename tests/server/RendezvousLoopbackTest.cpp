// The client against the real server over real sockets on loopback: two ENet hosts find each
// other by code and connect, directly or (with every punch dropped) through the relay; a
// server that does not answer and a wrong code end with a message.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "engine/net/EnetTransport.h"
#include "engine/net/Rendezvous.h"
#include "server/UdpServer.h"

namespace {

using net::Rendezvous;
namespace wire = net::wire;

// steady_clock never steps backwards, so deadlines and the rendezvous timers stay sound. Its epoch
// is arbitrary, so only differences between readings mean anything.
uint64_t wallMs() {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

// A socket that loses every punch both ways, as two routers that open no way would.
class NoPunches final : public net::DatagramPort {
public:
    // NoPunches holds the transport by reference and must not outlive it.
    explicit NoPunches(net::EnetTransport& inner) : inner_(inner) {}
    // An empty handler clears the inner one outright, so no wrapper is left holding an empty
    // function.
    void setDatagramHandler(Handler handler) override {
        if (!handler) {
            inner_.setDatagramHandler({});
            return;
        }
        inner_.setDatagramHandler(
            [handler](const net::Endpoint& from, std::span<const uint8_t> bytes) {
                // A punch is reported as true without calling the handler, so the rendezvous never
                // hears one. Every other datagram goes to the handler, and its answer is passed
                // back.
                return isPunch(bytes) || handler(from, bytes);
            });
    }
    void sendDatagram(const net::Endpoint& to, std::span<const uint8_t> bytes,
                      uint8_t hops) override {
        // Outgoing punches are dropped silently; everything else is forwarded unchanged, hops
        // included.
        if (!isPunch(bytes)) {
            inner_.sendDatagram(to, bytes, hops);
        }
    }
    void pump() override { inner_.pump(); }
    uint16_t localPort() const override { return inner_.localPort(); }

private:
    // Only a datagram that decodes to Punch or PunchAck counts as a punch. ENet traffic and
    // undecodable bytes pass through.
    static bool isPunch(std::span<const uint8_t> bytes) {
        const wire::Decoded decoded = wire::decode(bytes);
        return decoded.message() != nullptr &&
               (std::holds_alternative<wire::Punch>(*decoded.message()) ||
                std::holds_alternative<wire::PunchAck>(*decoded.message()));
    }
    net::EnetTransport& inner_;
};

class RendezvousLoopback : public ::testing::Test {
protected:
    // The server listens on an ephemeral loopback port on its own thread. The host transport binds
    // a free loopback port, and the joiner starts unconnected.
    void SetUp() override {
        std::string error;
        udp_ = server::UdpServer::open(
            "127.0.0.1", 0, server::ServerLimits{}, [](std::string_view) {}, error);
        ASSERT_NE(udp_, nullptr) << error;
        server_ = {0x7F000001, udp_->port()};
        thread_ = std::thread([this] { udp_->run(server::RunOptions{0}); });
        host_ = net::EnetTransport::host(0, error, "127.0.0.1");
        joiner_ = net::EnetTransport::unconnected(error);
        ASSERT_NE(host_, nullptr) << error;
        ASSERT_NE(joiner_, nullptr) << error;
    }
    void TearDown() override { stopServer(); }
    // joinable() makes this safe to call twice. Tests call it before reading counters so the
    // serving thread is joined first, and TearDown's call then does nothing.
    void stopServer() {
        if (thread_.joinable()) {
            udp_->stop();
            thread_.join();
        }
    }

    // Polls everything until `done` holds or `ms` pass; false on the deadline.
    bool until(const std::function<bool()>& done, uint64_t ms) {
        // Each round polls whichever rendezvous exist, drains both transports into the event lists
        // and then checks `done`. The lists keep growing across calls, so an event seen earlier
        // still counts.
        const uint64_t end = wallMs() + ms;
        while (wallMs() < end) {
            for (Rendezvous* r : {hostSide_.get(), joinSide_.get()}) {
                if (r != nullptr) {
                    r->poll();
                }
            }
            drain(*host_, hostEvents_);
            drain(*joiner_, joinEvents_);
            if (done()) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    static void drain(net::EnetTransport& t, std::vector<net::TransportEvent>& into) {
        while (std::optional<net::TransportEvent> e = t.receive()) {
            into.push_back(std::move(*e));
        }
    }
    static bool has(const std::vector<net::TransportEvent>& events, net::TransportEvent::Kind k) {
        for (const net::TransportEvent& e : events) {
            if (e.kind == k) {
                return true;
            }
        }
        return false;
    }

    // Both sides by code, to the point where the joiner knows where to connect.
    void meet(net::DatagramPort& hostPort, net::DatagramPort& joinPort,
              net::RendezvousTiming timing = {}) {
        // The host must reach Waiting before its code exists; only then can the joiner be created
        // with it.
        hostSide_ = Rendezvous::host(hostPort, server_, wallMs, timing);
        ASSERT_TRUE(until([&] { return hostSide_->stage() == Rendezvous::Stage::Waiting; }, 2000));
        const std::optional<net::MatchCode> code = net::parseCode(hostSide_->code());
        ASSERT_TRUE(code.has_value()) << hostSide_->code();
        joinSide_ = Rendezvous::join(joinPort, server_, *code, wallMs, timing);
        ASSERT_TRUE(until([&] { return joinSide_->connectable(); }, 5000)) << joinSide_->error();
    }
    // Connects the joiner where the rendezvous said, and sends a message each way.
    void connectAndTalk() {
        // The peer is the host's own address after a direct rendezvous and the server's address
        // after a relayed one.
        ASSERT_TRUE(joiner_->connect(joinSide_->peer()));
        using Kind = net::TransportEvent::Kind;
        ASSERT_TRUE(until(
            [&] { return has(hostEvents_, Kind::Connected) && has(joinEvents_, Kind::Connected); },
            3000));
        const std::vector<uint8_t> ping = {1, 2, 3}, pong = {4, 5};
        joiner_->send(ping);
        joiner_->flush();
        host_->send(pong);
        host_->flush();
        ASSERT_TRUE(
            until([&] { return has(hostEvents_, Kind::Packet) && has(joinEvents_, Kind::Packet); },
                  3000));
        // Only the host's packets are checked for content; for the joiner, it is enough that some
        // packet arrived.
        for (const net::TransportEvent& e : hostEvents_) {
            if (e.kind == Kind::Packet) {
                EXPECT_EQ(e.bytes, ping);
            }
        }
    }

    // With the match under way, a watcher by code through `port` (its transport's, or one
    // filtering it) to where the rendezvous leads, connected as a watcher and sent a message
    // by the host; the path the rendezvous took.
    void watchTheMatch(net::EnetTransport& watcher, net::DatagramPort& port,
                       Rendezvous::Stage& path) {
        ASSERT_NO_FATAL_FAILURE(meet(*host_, *joiner_));
        ASSERT_NO_FATAL_FAILURE(connectAndTalk());
        // A short punch window lets a watcher whose punches are lost fall back to the relay well
        // within the 3 s wait.
        net::RendezvousTiming timing;
        timing.punchWindowMs = 300;
        const std::unique_ptr<Rendezvous> watchSide =
            Rendezvous::watch(port, server_, *net::parseCode(hostSide_->code()), wallMs, timing);
        ASSERT_TRUE(until(
            [&] {
                // until() polls only hostSide_ and joinSide_, so the watcher's rendezvous must be
                // polled here.
                watchSide->poll();
                return watchSide->connectable() || watchSide->stage() == Rendezvous::Stage::Failed;
            },
            3000));
        // The path is recorded before the assertion, so the caller learns which stage was reached
        // even on failure.
        path = watchSide->stage();
        ASSERT_TRUE(watchSide->connectable()) << watchSide->error();
        ASSERT_TRUE(watcher.connect(watchSide->peer(), true));
        using Kind = net::TransportEvent::Kind;
        std::vector<net::TransportEvent> watcherEvents;
        // `seen` holds the id from the host's Connected watcher event, which is needed to address
        // sendToWatcher.
        std::optional<uint32_t> seen;
        ASSERT_TRUE(until(
            [&] {
                watchSide->poll();
                drain(watcher, watcherEvents);
                if (std::optional<net::WatcherEvent> e = host_->receiveFromWatcher()) {
                    if (e->kind == net::WatcherEvent::Kind::Connected) {
                        seen = e->watcher;
                    }
                }
                return seen.has_value() && has(watcherEvents, Kind::Connected);
            },
            3000));
        host_->sendToWatcher(*seen, std::vector<uint8_t>{7, 8, 9});
        host_->flushWatchers();
        ASSERT_TRUE(until(
            [&] {
                drain(watcher, watcherEvents);
                return has(watcherEvents, Kind::Packet);
            },
            3000));
        // The player is still the host's player, and nothing of the watcher's reached it.
        EXPECT_TRUE(host_->connected());
        EXPECT_FALSE(has(hostEvents_, Kind::Lost));
        // The server is stopped first so its counters are read only after its thread has been
        // joined.
        stopServer();
        EXPECT_EQ(udp_->rooms().counters().watchersPaired, 1u);
        EXPECT_EQ(udp_->rooms().counters().roomsJoined, 1u);
    }

    std::unique_ptr<server::UdpServer> udp_;
    std::thread thread_;
    net::Endpoint server_;
    std::unique_ptr<net::EnetTransport> host_, joiner_;
    // These are declared after host_ and joiner_ and before the rendezvous, so they are destroyed
    // after the rendezvous but before the transports they wrap.
    std::unique_ptr<NoPunches> hostFilter_, joinFilter_;  // outlive the rendezvous using them
    std::unique_ptr<Rendezvous> hostSide_, joinSide_;
    std::vector<net::TransportEvent> hostEvents_, joinEvents_;
};

TEST_F(RendezvousLoopback, ConnectsDirectlyByCode) {
    ASSERT_NO_FATAL_FAILURE(meet(*host_, *joiner_));
    EXPECT_EQ(joinSide_->stage(), Rendezvous::Stage::Direct);
    // A direct rendezvous leads the joiner to the host transport's own loopback port.
    EXPECT_EQ(joinSide_->peer(), (net::Endpoint{0x7F000001, host_->port()}));
    EXPECT_EQ(joinSide_->code(), hostSide_->code());
    ASSERT_NO_FATAL_FAILURE(connectAndTalk());
    EXPECT_EQ(hostSide_->stage(), Rendezvous::Stage::Direct);
    stopServer();
    // With a direct path, nothing may have crossed the relay.
    EXPECT_EQ(udp_->rooms().counters().relayedBytes, 0u);
    EXPECT_EQ(udp_->rooms().counters().roomsJoined, 1u);
}

TEST_F(RendezvousLoopback, FallsBackToTheRelayWhenNoPunchGetsThrough) {
    // Both sides lose every punch, so the rendezvous can only end on the relay.
    hostFilter_ = std::make_unique<NoPunches>(*host_);
    joinFilter_ = std::make_unique<NoPunches>(*joiner_);
    net::RendezvousTiming timing;
    timing.punchWindowMs = 300;
    ASSERT_NO_FATAL_FAILURE(meet(*hostFilter_, *joinFilter_, timing));
    EXPECT_EQ(joinSide_->stage(), Rendezvous::Stage::Relay);
    // On the relay, the joiner connects to the server's main address itself.
    EXPECT_EQ(joinSide_->peer(), server_);
    ASSERT_NO_FATAL_FAILURE(connectAndTalk());
    EXPECT_EQ(hostSide_->stage(), Rendezvous::Stage::Relay);
    stopServer();
    EXPECT_EQ(udp_->rooms().counters().relaysStarted, 1u);
    // ENet's connection exchange and both messages all went through the server, so more than four
    // datagrams are expected.
    EXPECT_GT(udp_->rooms().counters().relayedDatagrams, 4u);
}

TEST_F(RendezvousLoopback, AWatcherFindsTheHostByCodeBesideThePlayer) {
    std::string error;
    const std::unique_ptr<net::EnetTransport> watcher = net::EnetTransport::unconnected(error);
    ASSERT_NE(watcher, nullptr) << error;
    Rendezvous::Stage path = Rendezvous::Stage::Failed;
    // The watcher's own transport is its port, so its punches can get through and the path should
    // be direct.
    ASSERT_NO_FATAL_FAILURE(watchTheMatch(*watcher, *watcher, path));
    EXPECT_EQ(path, Rendezvous::Stage::Direct);
    EXPECT_EQ(udp_->rooms().counters().relaysStarted, 0u);
}

TEST_F(RendezvousLoopback, AWatcherWhosePunchesAreLostComesThroughItsOwnRelayPort) {
    std::string error;
    const std::unique_ptr<net::EnetTransport> watcher = net::EnetTransport::unconnected(error);
    ASSERT_NE(watcher, nullptr) << error;
    // Only the watcher's punches are lost; the host and joiner still meet directly, so exactly one
    // relay is started, the watcher's.
    NoPunches filter(*watcher);
    Rendezvous::Stage path = Rendezvous::Stage::Failed;
    ASSERT_NO_FATAL_FAILURE(watchTheMatch(*watcher, filter, path));
    EXPECT_EQ(path, Rendezvous::Stage::Relay);
    EXPECT_EQ(udp_->rooms().counters().relaysStarted, 1u);
}

TEST_F(RendezvousLoopback, ASilentServerEndsWithAMessage) {
    // A socket nobody reads stands for a server behind a firewall that drops UDP.
    std::string error;
    // The socket is never pumped, so nothing is ever answered.
    const std::unique_ptr<net::EnetTransport> blackHole = net::EnetTransport::unconnected(error);
    ASSERT_NE(blackHole, nullptr) << error;
    // The rendezvous is pointed at the silent socket. The real server from SetUp keeps running and
    // is still stopped in TearDown.
    server_ = {0x7F000001, blackHole->localPort()};
    net::RendezvousTiming timing;
    timing.serverSilenceMs = 400;
    const uint64_t start = wallMs();
    hostSide_ = Rendezvous::host(*host_, server_, wallMs, timing);
    ASSERT_TRUE(until([&] { return hostSide_->stage() == Rendezvous::Stage::Failed; }, 2000));
    // The failure must not come before serverSilenceMs has passed.
    EXPECT_GE(wallMs() - start, 400u);
    EXPECT_EQ(hostSide_->error(),
              "the match server at 127.0.0.1:" + std::to_string(blackHole->localPort()) +
                  " does not answer (is UDP to it blocked?)");
    // At least two datagrams sent shows the Hello was resent before the rendezvous gave up.
    EXPECT_GE(hostSide_->datagramsSent(), 2u);  // the hello went again
}

TEST_F(RendezvousLoopback, AWrongCodeEndsWithAMessage) {
    // No room was opened in this test, so the server knows no code at all.
    joinSide_ = Rendezvous::join(*joiner_, server_, {'Z', 'Z', 'Z', 'Z', 'Z', 'Z'}, wallMs);
    ASSERT_TRUE(until([&] { return joinSide_->stage() == Rendezvous::Stage::Failed; }, 2000));
    EXPECT_EQ(joinSide_->error(), "no match is waiting under that code");
}

TEST_F(RendezvousLoopback, AHostThatGoesFreesItsCode) {
    hostSide_ = Rendezvous::host(*host_, server_, wallMs);
    ASSERT_TRUE(until([&] { return hostSide_->stage() == Rendezvous::Stage::Waiting; }, 2000));
    const std::optional<net::MatchCode> code = net::parseCode(hostSide_->code());
    hostSide_.reset();  // says Leave
    // The room disappears only once the server has handled the Leave, so the test polls for it.
    ASSERT_TRUE(until([&] { return udp_->rooms().rooms() == 0; }, 2000));
    joinSide_ = Rendezvous::join(*joiner_, server_, *code, wallMs);
    // After the Leave, the freed code is unknown and the join fails.
    ASSERT_TRUE(until([&] { return joinSide_->stage() == Rendezvous::Stage::Failed; }, 2000));
}

}  // namespace
