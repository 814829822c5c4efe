// The client side of the match server on a virtual clock and a socket of the test's own:
// what it sends when, how it opens the way to the other program, and when it gives up.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "engine/net/Rendezvous.h"
#include "engine/net/RendezvousWire.h"

namespace {

namespace wire = net::wire;
using net::Rendezvous;

// One datagram the code under test handed to the port, decoded back into a message, with where it
// went and the hops value it was sent with.
struct Sent {
    net::Endpoint to;
    wire::Message message;
    uint8_t hops;
};

// A DatagramPort with no socket: outgoing datagrams are decoded and kept in `sent`, and deliver
// encodes a message and hands it to the handler Rendezvous installed, as if it had arrived from
// `from`.
class FakePort final : public net::DatagramPort {
public:
    void setDatagramHandler(Handler handler) override { handler_ = std::move(handler); }
    void sendDatagram(const net::Endpoint& to, std::span<const uint8_t> bytes,
                      uint8_t hops) override {
        // Decoding here makes every test check the wire format as well; a datagram the decoder
        // refuses fails the test where it was sent, with the decoder's reason.
        const wire::Decoded decoded = wire::decode(bytes);
        ASSERT_NE(decoded.message(), nullptr) << decoded.error;
        sent.push_back({to, *decoded.message(), hops});
    }
    // Nothing arrives by itself: only deliver feeds the handler, so each test fixes the exact
    // order of events.
    void pump() override {}
    // Register is expected to carry this port as its local endpoint's port.
    uint16_t localPort() const override { return 40000; }
    void deliver(const net::Endpoint& from, const wire::Message& message) {
        const std::vector<uint8_t> bytes = wire::encode(message);
        ASSERT_TRUE(handler_);
        // The handler returns true for datagrams it takes as rendezvous traffic;
        // ENetsDatagramsPassThrough shows false for other bytes.
        EXPECT_TRUE(handler_(from, bytes));
    }
    // Returns everything sent since the last take and empties the list, so each check sees only
    // what the step before it caused.
    std::vector<Sent> take() { return std::exchange(sent, {}); }
    std::vector<Sent> sent;
    Handler handler_;
};

const net::Endpoint kServer{0x7F000001, 28462};
const net::Endpoint kPeerPublic{0xCB007103, 50000};
const net::Endpoint kPeerLocal{0x0A000202, 50000};
// formatCode shows these six letters as "KXT-MRW".
const net::MatchCode kCode = {'K', 'X', 'T', 'M', 'R', 'W'};

class RendezvousTest : public ::testing::Test {
protected:
    // The clock reads `now` at every call, so a test moves time by changing `now` and then calling
    // poll.
    Rendezvous::Clock clock() {
        return [this] { return now; };
    }
    template <typename T>
    T only(const std::vector<Sent>& sent) {
        EXPECT_EQ(sent.size(), 1u);
        if (sent.size() != 1 || !std::holds_alternative<T>(sent[0].message)) {
            ADD_FAILURE() << "not the datagram expected";
            return T{};
        }
        EXPECT_EQ(sent[0].to, kServer);
        return std::get<T>(sent[0].message);
    }
    // A joiner, told by the server where the host is.
    std::unique_ptr<Rendezvous> pairedJoiner() {
        // Runs Hello, Cookie, Join and Paired; Paired's 7 is the token later sent in RelayRequest
        // and 99 the match id put in punches. The punches sent on Paired are left in `port.sent`
        // for the caller.
        auto r = Rendezvous::join(port, kServer, kCode, clock());
        const uint64_t nonce = only<wire::Hello>(port.take()).nonce;
        // The cookie must echo the Hello's nonce to be taken.
        port.deliver(kServer, wire::Cookie{nonce, 42});
        EXPECT_EQ(only<wire::Join>(port.take()).code, kCode);
        port.deliver(kServer, wire::Paired{nonce, 7, 99, kPeerPublic, kPeerLocal});
        return r;
    }

    FakePort port;
    // Tests that trace punch times write `now = 5000 + t`, measuring from this start.
    uint64_t now = 5000;
};

TEST_F(RendezvousTest, HostRegistersWithTheCookieAndKeepsItsRoom) {
    auto r = Rendezvous::host(port, kServer, clock());
    const uint64_t nonce = only<wire::Hello>(port.take()).nonce;
    // After 250 ms with no answer, poll sends the Hello again with the same nonce.
    now += 250;
    r->poll();
    EXPECT_EQ(only<wire::Hello>(port.take()).nonce, nonce);  // again, unanswered
    // A cookie with another nonce is dropped and sends nothing.
    port.deliver(kServer, wire::Cookie{nonce + 1, 42});      // not ours
    EXPECT_TRUE(port.take().empty());
    port.deliver(kServer, wire::Cookie{nonce, 42});
    const wire::Register registration = only<wire::Register>(port.take());
    EXPECT_EQ(registration.cookie, 42u);
    EXPECT_EQ(registration.local.port, 40000);
    // Registered hands over token 77 and the code; from here the host waits in its room.
    port.deliver(kServer, wire::Registered{nonce, 77, kCode, kPeerPublic});
    EXPECT_EQ(r->stage(), Rendezvous::Stage::Waiting);
    EXPECT_EQ(r->code(), "KXT-MRW");
    now += 1000;
    r->poll();
    // While waiting, the host keeps sending Wait with its token.
    EXPECT_EQ(only<wire::Wait>(port.take()).token, 77u);
    // Destroying the Rendezvous sends Leave with the token, so the server can drop the room.
    r.reset();
    EXPECT_EQ(only<wire::Leave>(port.take()).token, 77u);
}

TEST_F(RendezvousTest, AStaleCookieIsAskedForAgainAndAWrongCodeEnds) {
    auto r = Rendezvous::join(port, kServer, kCode, clock());
    const uint64_t nonce = only<wire::Hello>(port.take()).nonce;
    // The Join this cookie draws is thrown away unchecked by the take below.
    port.deliver(kServer, wire::Cookie{nonce, 1});
    port.take();
    // BadCookie starts over with a new Hello under the same nonce, and the Join that follows
    // carries the new cookie, 2.
    port.deliver(kServer, wire::Refused{nonce, wire::Refusal::BadCookie});
    only<wire::Hello>(port.take());
    port.deliver(kServer, wire::Cookie{nonce, 2});
    EXPECT_EQ(only<wire::Join>(port.take()).cookie, 2u);
    // UnknownCode is not retried: the stage becomes Failed with a readable error.
    port.deliver(kServer, wire::Refused{nonce, wire::Refusal::UnknownCode});
    EXPECT_EQ(r->stage(), Rendezvous::Stage::Failed);
    EXPECT_EQ(r->error(), "no match is waiting under that code");
}

TEST_F(RendezvousTest, ASilentServerEndsItAfterItsTime) {
    net::RendezvousTiming timing;
    auto r = Rendezvous::host(port, kServer, clock(), timing);
    // One millisecond short of serverSilenceMs still counts as contacting; reaching it exactly
    // fails, so the limit holds once the elapsed time equals it.
    now += timing.serverSilenceMs - 1;
    r->poll();
    EXPECT_EQ(r->stage(), Rendezvous::Stage::Contacting);
    now += 1;
    r->poll();
    EXPECT_EQ(r->stage(), Rendezvous::Stage::Failed);
    EXPECT_EQ(r->error(),
              "the match server at 127.0.0.1:28462 does not answer (is UDP to it blocked?)");
}

// The public address gets one short-lived punch at once and full ones only after a pause;
// the local one gets full punches from the start.
TEST_F(RendezvousTest, OpensItsRouterWithAShortLivedPunchFirst) {
    net::RendezvousTiming timing;
    auto r = pairedJoiner();
    EXPECT_EQ(r->stage(), Rendezvous::Stage::Punching);
    // Paired sends two punches at once: a short-lived one to the public endpoint with openHops,
    // and a full one (hops 0) to the local endpoint.
    std::vector<Sent> sent = port.take();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].to, kPeerPublic);
    EXPECT_EQ(sent[0].hops, timing.openHops);
    EXPECT_EQ(sent[1].to, kPeerLocal);
    EXPECT_EQ(sent[1].hops, 0);
    // The joiner's punches carry the match id and false; a host's carry true.
    EXPECT_EQ(std::get<wire::Punch>(sent[0].message), (wire::Punch{99, false}));
    // Each tick from one period up to openDelayMs punches the local endpoint only.
    for (uint32_t t = timing.punchEveryMs; t < timing.openDelayMs; t += timing.punchEveryMs) {
        now = 5000 + t;
        r->poll();
        sent = port.take();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].to, kPeerLocal);
    }
    // After openDelayMs, the public endpoint gets full punches too.
    now = 5000 + timing.openDelayMs + timing.punchEveryMs;
    r->poll();
    sent = port.take();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].to, kPeerPublic);
    EXPECT_EQ(sent[0].hops, 0);
}

TEST_F(RendezvousTest, TheFirstAnswerDecidesTheWay) {
    const struct {
        net::Endpoint from;
        bool ack;
        Rendezvous::Stage stage;
    } cases[] = {
        {kPeerLocal, false, Rendezvous::Stage::Local},
        {kPeerPublic, true, Rendezvous::Stage::Direct},
        // A router that mapped the other side anew: where it came from is where it is.
        {{kPeerPublic.ip, 50001}, false, Rendezvous::Stage::Direct},
    };
    for (const auto& c : cases) {
        auto r = pairedJoiner();
        port.take();
        // A punch for match 98 leaves the stage alone and sends nothing, since the take after the
        // next punch holds a single datagram.
        port.deliver(c.from, wire::Punch{98, true});  // another match's
        EXPECT_EQ(r->stage(), Rendezvous::Stage::Punching);
        if (c.ack) {
            // A PunchAck ends punching and is not answered.
            port.deliver(c.from, wire::PunchAck{99, true});
            EXPECT_TRUE(port.take().empty());
        } else {
            // A Punch is answered with a PunchAck straight back to its sender.
            port.deliver(c.from, wire::Punch{99, true});
            const std::vector<Sent> answer = port.take();
            ASSERT_EQ(answer.size(), 1u);
            EXPECT_EQ(answer[0].to, c.from);
            EXPECT_TRUE(std::holds_alternative<wire::PunchAck>(answer[0].message));
        }
        EXPECT_EQ(r->stage(), c.stage);
        // The peer is the sender of the answer, even where it differs from both endpoints Paired
        // gave.
        EXPECT_EQ(r->peer(), c.from);
    }
}

TEST_F(RendezvousTest, TheJoinerAsksForTheRelayWhenNothingGetsThrough) {
    net::RendezvousTiming timing;
    auto r = pairedJoiner();
    // Polling every punch period up to, but not reaching, punchWindowMs keeps the joiner punching.
    for (uint32_t t = 0; t < timing.punchWindowMs; t += timing.punchEveryMs) {
        now = 5000 + t;
        r->poll();
    }
    port.take();
    EXPECT_EQ(r->stage(), Rendezvous::Stage::Punching);
    now = 5000 + timing.punchWindowMs;
    r->poll();
    bool asked = false;
    // The relay request may go out with punches of the same poll, so the list is searched for it.
    for (const Sent& s : port.take()) {
        if (const auto* request = std::get_if<wire::RelayRequest>(&s.message)) {
            EXPECT_EQ(request->token, 7u);
            asked = true;
        }
    }
    EXPECT_TRUE(asked);
    // A RelayReady for another match id is ignored.
    port.deliver(kServer, wire::RelayReady{98});  // another match's
    EXPECT_EQ(r->stage(), Rendezvous::Stage::Punching);
    port.deliver(kServer, wire::RelayReady{99});
    EXPECT_EQ(r->stage(), Rendezvous::Stage::Relay);
    EXPECT_EQ(r->peer(), kServer);
    // With the relay, the peer is the server itself, and pathName reports the stage as "relay".
    EXPECT_EQ(net::pathName(r->stage()), "relay");
}

TEST_F(RendezvousTest, AJoinerWhoseDirectConnectionFailsTurnsToTheRelay) {
    auto r = pairedJoiner();
    port.deliver(kPeerPublic, wire::Punch{99, true});
    ASSERT_EQ(r->stage(), Rendezvous::Stage::Direct);
    port.take();
    // From Direct, fallBackToRelay sends a RelayRequest and puts the joiner back into Punching.
    ASSERT_TRUE(r->fallBackToRelay());
    EXPECT_EQ(only<wire::RelayRequest>(port.take()).token, 7u);
    EXPECT_EQ(r->stage(), Rendezvous::Stage::Punching);
    // Once the relay has been asked for, a direct punch no longer decides the way.
    port.deliver(kPeerPublic, wire::Punch{99, true});  // too late to count
    EXPECT_EQ(r->stage(), Rendezvous::Stage::Punching);
    port.deliver(kServer, wire::RelayReady{99});
    EXPECT_EQ(r->stage(), Rendezvous::Stage::Relay);
    EXPECT_EQ(r->peer(), kServer);
    // Falling back is refused when already on the relay, and a host never falls back.
    EXPECT_FALSE(r->fallBackToRelay());

    auto host = Rendezvous::host(port, kServer, clock());
    EXPECT_FALSE(host->fallBackToRelay());
}

TEST_F(RendezvousTest, AHostKeepsItsRoomForWatchersAndOpensTheWayToEach) {
    net::RendezvousTiming timing;
    auto r = Rendezvous::host(port, kServer, clock(), timing);
    const uint64_t nonce = only<wire::Hello>(port.take()).nonce;
    port.deliver(kServer, wire::Cookie{nonce, 42});
    port.take();
    port.deliver(kServer, wire::Registered{nonce, 77, kCode, kPeerPublic});
    // A Paired with nonce 0 is accepted: it answers no request of the host's, and only the token
    // ties it to the room.
    port.deliver(kServer, wire::Paired{0, 77, 99, kPeerPublic, kPeerLocal});
    port.deliver(kPeerPublic, wire::Punch{99, false});
    ASSERT_EQ(r->stage(), Rendezvous::Stage::Direct);
    // Long after its player came, the host still asks: watchers come by the same code.
    now += timing.giveUpMs * 3;
    port.take();
    r->poll();
    EXPECT_EQ(only<wire::Wait>(port.take()).token, 77u);

    // A watcher's pairing is not the player's: the host punches towards it as well.
    const net::Endpoint watcher{0xC6336401, 30001};
    // The last field marks a watcher's pairing; it adds one short-lived punch towards the watcher
    // and leaves the stage and peer of the player's connection alone.
    port.deliver(kServer, wire::Paired{0, 1234, 555, watcher, {}, true});
    std::vector<Sent> sent = port.take();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].to, watcher);
    EXPECT_EQ(sent[0].message, (wire::Message{wire::Punch{555, true}}));
    EXPECT_EQ(sent[0].hops, timing.openHops);
    EXPECT_EQ(r->stage(), Rendezvous::Stage::Direct);
    EXPECT_EQ(r->peer(), kPeerPublic);
    // Its punch is answered; one with a match id the server never gave is not.
    port.deliver(watcher, wire::Punch{555, false});
    sent = port.take();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].message, (wire::Message{wire::PunchAck{555, true}}));
    // Match id 556 was never given by the server, so its punch goes unanswered.
    port.deliver(watcher, wire::Punch{556, false});
    EXPECT_TRUE(port.take().empty());
    // The watcher, too, gets full punches (hops 0) once openDelayMs has passed, one per poll here.
    now += timing.openDelayMs;
    r->poll();
    const std::vector<Sent> punches = port.take();
    EXPECT_EQ(std::count_if(punches.begin(), punches.end(),
                            [&](const Sent& p) { return p.to == watcher && p.hops == 0; }),
              1);

    // A server that no longer knows the room is asked no more; the match goes on.
    port.deliver(kServer, wire::Refused{77, wire::Refusal::UnknownToken});
    now += timing.waitEveryMs * 2;
    r->poll();
    for (const Sent& p : port.take()) {
        EXPECT_NE(p.to, kServer);
    }
    EXPECT_EQ(r->stage(), Rendezvous::Stage::Direct);
}

// The server pairs the room again, in place of a player it no longer hears: the host opens
// the way to the new one (directly, or by the relay), and without either keeps the way it had.
TEST_F(RendezvousTest, AHostPairedAgainOpensTheWayToTheNewPlayer) {
    net::RendezvousTiming timing;
    const net::Endpoint again{0xCB007104, 50002};
    // Each run builds its own host up to a direct connection with the first player, then pairs it
    // again with match id 123.
    for (const char* how : {"punch", "relay", "nothing"}) {
        SCOPED_TRACE(how);
        auto r = Rendezvous::host(port, kServer, clock(), timing);
        const uint64_t nonce = only<wire::Hello>(port.take()).nonce;
        port.deliver(kServer, wire::Cookie{nonce, 42});
        port.deliver(kServer, wire::Registered{nonce, 77, kCode, kPeerPublic});
        port.deliver(kServer, wire::Paired{0, 77, 99, kPeerPublic, kPeerLocal});
        port.deliver(kPeerPublic, wire::Punch{99, false});
        ASSERT_EQ(r->stage(), Rendezvous::Stage::Direct);
        now += timing.giveUpMs * 3;
        port.take();

        // A repeat of the pairing already in use changes nothing.
        port.deliver(kServer, wire::Paired{0, 77, 99, kPeerPublic, kPeerLocal});  // a copy
        EXPECT_EQ(r->stage(), Rendezvous::Stage::Direct);
        // A new match id puts the host back into Punching, with one short-lived punch to the new
        // endpoint and none to an empty local one.
        port.deliver(kServer, wire::Paired{0, 77, 123, again, {}});
        EXPECT_EQ(r->stage(), Rendezvous::Stage::Punching);
        const std::vector<Sent> sent = port.take();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].to, again);
        EXPECT_EQ(sent[0].message, (wire::Message{wire::Punch{123, true}}));
        // The old player's late punches lead nowhere now.
        port.deliver(kPeerPublic, wire::Punch{99, false});
        EXPECT_EQ(r->stage(), Rendezvous::Stage::Punching);
        if (std::string(how) == "punch") {
            port.deliver(again, wire::Punch{123, false});
            EXPECT_EQ(r->stage(), Rendezvous::Stage::Direct);
            EXPECT_EQ(r->peer(), again);
        } else if (std::string(how) == "relay") {
            // A RelayReady for the new match id moves the host onto the relay.
            port.deliver(kServer, wire::RelayReady{123, 0});
            EXPECT_EQ(r->stage(), Rendezvous::Stage::Relay);
            EXPECT_EQ(r->peer(), kServer);
        } else {
            // With no answer, after giveUpMs of punching the host falls back to its old player and
            // connection.
            for (uint32_t t = 0; t <= timing.giveUpMs; t += timing.punchEveryMs) {
                now += timing.punchEveryMs;
                r->poll();
            }
            EXPECT_EQ(r->stage(), Rendezvous::Stage::Direct);
            EXPECT_EQ(r->peer(), kPeerPublic);
        }
        port.take();
    }
}

TEST_F(RendezvousTest, ENetsDatagramsPassThrough) {
    auto r = Rendezvous::host(port, kServer, clock());
    const std::vector<uint8_t> enet = {0x00, 0x01, 0x82, 0xFF};
    // Bytes without the rendezvous header are left for the caller: the handler returns false.
    EXPECT_FALSE(port.handler_(kServer, enet));
    r.reset();
    // Destruction removes the handler from the port.
    EXPECT_FALSE(port.handler_);  // unhooked
}

TEST(MatchServerChoice, OptionThenEnvironmentThenNothing) {
    std::string error;
    unsetenv("CORVANA_SERVER");
    // With no option and no CORVANA_SERVER, no server is chosen.
    EXPECT_FALSE(net::chooseMatchServer("", error).has_value());
    // A host without a port gets kDefaultServerPort.
    EXPECT_EQ(net::chooseMatchServer("example.org", error)->port, wire::kDefaultServerPort);
    setenv("CORVANA_SERVER", "env.example:3000", 1);
    // With an empty option, CORVANA_SERVER gives the host and port.
    const std::optional<net::Address> fromEnv = net::chooseMatchServer("", error);
    ASSERT_TRUE(fromEnv.has_value());
    EXPECT_EQ(fromEnv->host, "env.example");
    EXPECT_EQ(fromEnv->port, 3000);
    // A given option wins over the environment.
    EXPECT_EQ(net::chooseMatchServer("opt.example:4000", error)->host, "opt.example");
    // The variable is removed before the bad option, so the error can only come from the option's
    // text.
    unsetenv("CORVANA_SERVER");
    EXPECT_FALSE(net::chooseMatchServer("bad:port", error).has_value());
    EXPECT_NE(error.find("not a port number"), std::string::npos);
}

}  // namespace
