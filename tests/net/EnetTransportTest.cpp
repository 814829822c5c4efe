// The ENet transport between endpoints in this process, over 127.0.0.1 only: a greeting and
// a stretch of lockstep play, a third program turned away, a damaged packet, and programs
// that differ in version or data pack. Every wait is bounded.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/net/EnetTransport.h"
#include "engine/net/Greeting.h"
#include "engine/net/Lockstep.h"

namespace {

uint64_t wallMs() {
    // Milliseconds of the steady clock, which never goes backwards; this is also the clock handed
    // to Handshake and Lockstep.
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

// Calls `done` every millisecond until it says yes, for at most `limitMs`.
bool until(const std::function<bool()>& done, uint64_t limitMs = 5000) {
    // Returns false at the limit instead of waiting on, so a lost message fails an ASSERT rather
    // than hanging the test.
    const uint64_t end = wallMs() + limitMs;
    while (wallMs() < end) {
        if (done()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// Only the host's greeting carries a seed and settings. Version and pack hash default to values
// that host and joiner share, so a test changes one of them to make the sides differ.
net::Hello hello(bool fromHost, std::string version = "1.3", uint64_t pack = 0xABCDEF) {
    net::Hello h;
    h.fromHost = fromHost;
    h.version = std::move(version);
    h.packHash = pack;
    if (fromHost) {
        h.seed = 4242;
        h.settings = {10, 2, 1};
    }
    return h;
}

class EnetPair : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        host = net::EnetTransport::host(0, error, "127.0.0.1");
        ASSERT_TRUE(host) << error;
    }

    std::unique_ptr<net::EnetTransport> join() {
        std::string error;
        auto joiner = net::EnetTransport::join({"127.0.0.1", host->port()}, error);
        EXPECT_TRUE(joiner) << error;
        return joiner;
    }

    // Reads both ends until each has seen its Connected event.
    static bool connect(net::Transport& a, net::Transport& b) {
        // Drains every event on both ends on each pass, since either end may see Connected first;
        // other events read here are dropped.
        bool aUp = false;
        bool bUp = false;
        const auto look = [](net::Transport& t, bool& up) {
            while (auto event = t.receive()) {
                up = up || event->kind == net::TransportEvent::Kind::Connected;
            }
        };
        return until([&] {
            look(a, aUp);
            look(b, bUp);
            return aUp && bUp;
        });
    }

    static bool greet(net::Handshake& a, net::Handshake& b) {
        // Advances both sides until neither is pending; tests then call advance() again to read
        // the final status.
        return until([&] {
            const auto sa = a.advance();
            const auto sb = b.advance();
            return sa != net::Handshake::Status::Pending && sb != net::Handshake::Status::Pending;
        });
    }

    std::unique_ptr<net::EnetTransport> host;
    net::Lockstep::Clock clock = wallMs;
};

TEST_F(EnetPair, GreetAndPlayInLockstep) {
    auto joiner = join();
    ASSERT_TRUE(connect(*host, *joiner));
    net::Handshake hostSide(*host, hello(true), clock);
    net::Handshake joinSide(*joiner, hello(false), clock);
    ASSERT_TRUE(greet(hostSide, joinSide));
    ASSERT_EQ(hostSide.advance(), net::Handshake::Status::Agreed) << hostSide.message();
    ASSERT_EQ(joinSide.advance(), net::Handshake::Status::Agreed) << joinSide.message();
    // Only the host sent a seed and settings, and the joiner reads them back from the host's
    // greeting.
    EXPECT_EQ(joinSide.theirs().seed, 4242u);
    EXPECT_EQ(joinSide.theirs().settings, (std::vector<uint8_t>{10, 2, 1}));

    net::Lockstep left(net::kLeft, *host, clock);
    net::Lockstep right(net::kRight, *joiner, clock);
    // A fixed seed keeps the inputs the same on every run; the two sides draw from one generator,
    // so their inputs differ from each other.
    std::mt19937 rng(5);
    std::vector<net::KeyState> played[2];
    constexpr std::size_t kPolls = 300;
    const bool finished = until(
        [&] {
            int side = 0;
            for (net::Lockstep* s : {&left, &right}) {
                auto& mine = played[side++];
                // A side that already has its kPolls keeps pumping, so it goes on receiving and
                // answering while the other side catches up.
                if (mine.size() >= kPolls) {
                    s->pump();
                    continue;
                }
                if (!s->submitted()) {
                    // One input per poll: a side submits only until this poll's input is in.
                    s->submit(static_cast<uint8_t>(rng() & net::kActionMask));
                }
                if (s->advance() == net::Lockstep::Status::Ready) {
                    mine.push_back(s->merged());
                    // The hash is built from the poll count alone, as mine.size() * 31, so both
                    // sides report the same value for each poll.
                    s->submitHash(static_cast<uint32_t>(mine.size() - 1), mine.size() * 31);
                }
            }
            return left.ended() || right.ended() ||
                   (played[0].size() >= kPolls && played[1].size() >= kPolls);
        },
        20000);
    ASSERT_TRUE(finished);
    ASSERT_FALSE(left.ended()) << left.endMessage();
    ASSERT_FALSE(right.ended()) << right.endMessage();
    // Each side's merged inputs must agree, poll by poll.
    for (std::size_t poll = 0; poll < kPolls; ++poll) {
        ASSERT_EQ(played[0][poll], played[1][poll]) << "poll " << poll;
    }
    // Inputs, state hashes, probes and ENet's own headers and acknowledgements (UDP payload)
    // per poll: at 26 polls a second this must stay well under 4 KB a second each way.
    const uint64_t perPoll[2] = {host->bytesSent() / kPolls, joiner->bytesSent() / kPolls};
    EXPECT_GT(perPoll[0], 0u);
    EXPECT_LT(perPoll[0], 4000u / 26);
    EXPECT_LT(perPoll[1], 4000u / 26);

    // The right side says goodbye with Quit before dropping the connection, and the left side must
    // end with the matching message.
    right.leave(net::GoodbyeReason::Quit);
    joiner->disconnect();
    ASSERT_TRUE(until([&] {
        left.pump();
        return left.ended();
    }));
    EXPECT_EQ(left.endMessage(), "the other player left the match");
}

// Messages sent outside the reliable order arrive too, each whole, in both directions.
TEST_F(EnetPair, UnorderedMessagesArrive) {
    auto joiner = join();
    ASSERT_TRUE(connect(*host, *joiner));
    // Ping and Pong each carry a distinct value (77 and 78), so each side can tell which message
    // arrived.
    const std::vector<uint8_t> ping = net::encode(net::Ping{77});
    const std::vector<uint8_t> pong = net::encode(net::Pong{78});
    joiner->sendUnordered(ping);
    joiner->flush();
    host->sendUnordered(pong);
    host->flush();
    std::vector<std::vector<uint8_t>> atHost;
    std::vector<std::vector<uint8_t>> atJoiner;
    const auto take = [](net::Transport& t, std::vector<std::vector<uint8_t>>& into) {
        while (auto event = t.receive()) {
            if (event->kind == net::TransportEvent::Kind::Packet) {
                into.push_back(event->bytes);
            }
        }
    };
    EXPECT_TRUE(until([&] {
        take(*host, atHost);
        take(*joiner, atJoiner);
        return !atHost.empty() && !atJoiner.empty();
    }));
    // Exactly one packet arrives each way, byte for byte the one that was sent.
    EXPECT_EQ(atHost, std::vector<std::vector<uint8_t>>{ping});
    EXPECT_EQ(atJoiner, std::vector<std::vector<uint8_t>>{pong});
}

TEST_F(EnetPair, AThirdProgramIsTurnedAwayWhileTheMatchGoesOn) {
    auto joiner = join();
    ASSERT_TRUE(connect(*host, *joiner));
    auto third = join();
    bool thirdUp = false;
    ASSERT_TRUE(until([&] {
        while (auto event = third->receive()) {
            thirdUp = thirdUp || event->kind == net::TransportEvent::Kind::Connected;
        }
        // The host is read as well, so its side of the third connection is processed while the
        // test waits.
        host->receive();
        return thirdUp;
    }));
    net::Handshake thirdSide(*third, hello(false), clock);
    ASSERT_TRUE(until([&] {
        host->receive();
        return thirdSide.advance() != net::Handshake::Status::Pending;
    }));
    // The third program is told why it was refused, and the host reports the refusal once as a
    // notice.
    EXPECT_EQ(thirdSide.message(), "this host is already playing with someone else");
    const std::vector<std::string> notices = host->takeNotices();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_NE(notices[0].find("was turned away"), std::string::npos) << notices[0];

    // The player who came first still gets a match.
    net::Handshake hostSide(*host, hello(true), clock);
    net::Handshake joinSide(*joiner, hello(false), clock);
    ASSERT_TRUE(greet(hostSide, joinSide));
    EXPECT_EQ(hostSide.advance(), net::Handshake::Status::Agreed) << hostSide.message();
    EXPECT_EQ(joinSide.advance(), net::Handshake::Status::Agreed) << joinSide.message();
    // The bytes a summary reports as received are the other program's alone.
    EXPECT_GT(host->bytesReceived(), 0u);
    // The host's received count is no more than what the joiner sent, so no bytes from the third
    // program are in it.
    EXPECT_LE(host->bytesReceived(), joiner->bytesSent());
}

TEST_F(EnetPair, ADamagedPacketEndsTheSessionAndTheHostListensOn) {
    auto rogue = join();
    ASSERT_TRUE(connect(*host, *rogue));
    net::Handshake hostSide(*host, hello(true), clock);
    // The first byte, 0xEE, is 238, a message type the decoder does not know.
    const std::vector<uint8_t> damaged = {0xEE, 0x01, 0x02};
    rogue->send(damaged);
    ASSERT_TRUE(until([&] {
        rogue->receive();
        return hostSide.advance() != net::Handshake::Status::Pending;
    }));
    EXPECT_EQ(hostSide.message(),
              "the other program sent a message that cannot be read: a message of unknown type "
              "238");
    host->disconnect();
    // The rogue is told why, then loses the connection.
    bool told = false;
    // The rogue's packets are decoded until Lost arrives; a Refusal with reason Malformed must
    // come before it.
    ASSERT_TRUE(until([&] {
        host->receive();
        while (auto event = rogue->receive()) {
            if (event->kind == net::TransportEvent::Kind::Lost) {
                return true;
            }
            const net::Decoded decoded = net::decode(event->bytes);
            const auto* refusal =
                decoded.message ? std::get_if<net::Refusal>(&*decoded.message) : nullptr;
            told = told || (refusal != nullptr && refusal->reason == net::RefusalReason::Malformed);
        }
        return false;
    }));
    EXPECT_TRUE(told);

    // A fresh joiner still connects and reaches agreement, so the host went on listening.
    auto next = join();
    ASSERT_TRUE(connect(*host, *next));
    net::Handshake again(*host, hello(true), clock);
    net::Handshake nextSide(*next, hello(false), clock);
    ASSERT_TRUE(greet(again, nextSide));
    EXPECT_EQ(again.advance(), net::Handshake::Status::Agreed) << again.message();
}

TEST_F(EnetPair, ADifferentVersionOrPackIsRefusedOnBothSidesSayingWhich) {
    // Both sides must refuse with the same message. Pack hashes are printed as 16 zero-padded hex
    // digits, so 0xABCDEF appears as 0000000000abcdef.
    const struct {
        const char* name;
        net::Hello joiner;
        const char* message;
    } cases[] = {
        {"version", hello(false, "1.2"),
         "different program versions: 1.3 on the host, 1.2 on the joining side"},
        {"pack", hello(false, "1.3", 0x1234),
         "different data packs: 0000000000abcdef on the host, 0000000000001234 on the joining "
         "side"},
    };
    for (const auto& c : cases) {
        auto joiner = join();
        ASSERT_TRUE(connect(*host, *joiner)) << c.name;
        net::Handshake hostSide(*host, hello(true), clock);
        net::Handshake joinSide(*joiner, c.joiner, clock);
        ASSERT_TRUE(greet(hostSide, joinSide)) << c.name;
        EXPECT_EQ(hostSide.advance(), net::Handshake::Status::Refused) << c.name;
        EXPECT_EQ(joinSide.advance(), net::Handshake::Status::Refused) << c.name;
        EXPECT_EQ(hostSide.message(), c.message);
        EXPECT_EQ(joinSide.message(), c.message);
        // Both ends are dropped before the next case joins the same host.
        host->disconnect();
        joiner.reset();
    }
}

TEST(EnetAddress, HostAndPortAreReadOrRefused) {
    std::string error;
    const auto plain = net::parseAddress("example.org", error);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->host, "example.org");
    EXPECT_EQ(plain->port, net::kDefaultPort);
    // Without a port, kDefaultPort is used.
    const auto withPort = net::parseAddress("10.0.0.7:4000", error);
    ASSERT_TRUE(withPort);
    EXPECT_EQ(withPort->host, "10.0.0.7");
    EXPECT_EQ(withPort->port, 4000);
    // An empty string, a missing host, an empty port, port 0, 65536 (past 16 bits) and trailing
    // garbage are all refused, each with a message.
    for (const char* bad : {"", ":4000", "host:", "host:0", "host:65536", "host:12x"}) {
        EXPECT_FALSE(net::parseAddress(bad, error)) << bad;
        EXPECT_FALSE(error.empty()) << bad;
    }
    // IPv6 forms, bracketed or bare, are refused with their own message; "fe80::1:4000" counts as
    // IPv6 rather than as a host and port.
    for (const char* v6 : {"[::1]:4000", "[::1]", "::1", "fe80::1:4000"}) {
        EXPECT_FALSE(net::parseAddress(v6, error)) << v6;
        EXPECT_NE(error.find("IPv6 address, which is not supported"), std::string::npos) << error;
    }
}

}  // namespace
