// The match server's rules on a virtual clock: cookies before state, pairing, the relay
// between the pair only, rate limits, expiry, caps and counters.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "tests/server/ServerFixture.h"

namespace {

using servertest::ServerFixture;
namespace wire = net::wire;

// The clock here is the fixture's `now`, moved by hand. Every refused Register or Join in this
// test must leave no room behind.
TEST_F(ServerFixture, KeepsNothingUntilACookieComesBack) {
    start();
    EXPECT_EQ(refusal(kHost, wire::Register{0, 1, kLocal}), wire::Refusal::BadCookie);
    const uint64_t c = cookie(kHost);
    // A cookie is bound to the address it was sent to.
    EXPECT_EQ(refusal(kStranger, wire::Register{c, 2, kLocal}), wire::Refusal::BadCookie);
    // The cookie is tied to the port as well as the IP, so the host's own IP from another port is
    // refused.
    EXPECT_EQ(refusal({kHost.ip, 40001}, wire::Register{c, 3, kLocal}), wire::Refusal::BadCookie);
    EXPECT_EQ(server->rooms(), 0u);
    // The cookie is still accepted 40 s on but refused at 80 s, which bounds how long a cookie
    // stays valid.
    now += 40000;  // the next slot still takes it
    expect<wire::Registered>(kHost, wire::Register{c, 4, kLocal});
    now += 40000;  // the one after does not
    EXPECT_EQ(refusal(kJoiner, wire::Join{c, 5, {'A', 'A', 'A', 'A', 'A', 'A'}, {}}),
              wire::Refusal::BadCookie);
    // There are four refusals: cookie 0, the stranger, the other port and the expired cookie.
    EXPECT_EQ(server->counters().refusedCookie, 4u);
}

TEST_F(ServerFixture, TellsEachSideTheOthersAddresses) {
    start();
    const wire::Registered room = open(kHost);
    EXPECT_EQ(room.seen, kHost);
    EXPECT_EQ(expect<wire::Waiting>(kHost, wire::Wait{room.token}).token, room.token);

    const uint64_t c = cookie(kJoiner);
    const wire::Join request{c, 77, room.code, kJoinerLocal};
    // One Join yields two answers, the joiner's Paired first and then the host's.
    const std::vector<servertest::Sent> sent = deliver(kJoiner, request);
    ASSERT_EQ(sent.size(), 2u);
    const auto joined = std::get<wire::Paired>(*wire::decode(sent[0].bytes).message());
    const auto hosted = std::get<wire::Paired>(*wire::decode(sent[1].bytes).message());
    EXPECT_EQ(sent[0].to, kJoiner);
    EXPECT_EQ(sent[1].to, kHost);
    EXPECT_EQ(joined.nonce, 77u);
    EXPECT_EQ(joined.peerPublic, kHost);
    EXPECT_EQ(joined.peerLocal, kLocal);
    EXPECT_EQ(hosted.token, room.token);
    EXPECT_EQ(hosted.peerPublic, kJoiner);
    EXPECT_EQ(hosted.peerLocal, kJoinerLocal);
    EXPECT_EQ(hosted.matchId, joined.matchId);
    // The joiner gets a token of its own; the room's token keeps standing for the host.
    EXPECT_NE(joined.token, room.token);

    // Lost answers are asked for again and come the same.
    EXPECT_EQ(expect<wire::Paired>(kJoiner, request), joined);
    EXPECT_EQ(expect<wire::Paired>(kHost, wire::Wait{room.token}), hosted);
    // The code is used up.
    EXPECT_EQ(refusal(kStranger, wire::Join{cookie(kStranger), 1, room.code, {}}),
              wire::Refusal::UnknownCode);
    EXPECT_EQ(server->counters().roomsJoined, 1u);
    EXPECT_NE(std::find_if(log.begin(), log.end(),
                           [](const std::string& line) {
                               return line.find(
                                          "joined from 203.0.113.3:50000 (host "
                                          "203.0.113.2:40000)") != std::string::npos;
                           }),
              log.end());
}

TEST_F(ServerFixture, TokensHoldOnlyFromTheAddressTheyWereGivenTo) {
    start();
    const wire::Registered room = open(kHost);
    const wire::Paired joined = join(kJoiner, room.code);
    EXPECT_EQ(refusal(kStranger, wire::Wait{room.token}), wire::Refusal::UnknownToken);
    EXPECT_EQ(refusal(kStranger, wire::RelayRequest{joined.token}), wire::Refusal::UnknownToken);
    // A Leave with another address's token is ignored without an answer, and the room stays.
    deliver(kStranger, wire::Leave{room.token});
    EXPECT_EQ(server->rooms(), 1u);
    // The joiner's token does not stand for the host.
    EXPECT_EQ(refusal(kJoiner, wire::Wait{joined.token}), wire::Refusal::UnknownToken);
    // The joiner's own Leave removes the room, ending it for the host as well.
    deliver(kJoiner, wire::Leave{joined.token});
    EXPECT_EQ(server->rooms(), 0u);
}

TEST_F(ServerFixture, WrongCodesRunOutAndThenNoCodeIsLookedUp) {
    limits.wrongCodesPerMinute = 3;
    start();
    const wire::Registered room = open(kHost);
    net::MatchCode wrong = room.code;
    // Flipping the first letter guarantees a code that differs from the real one.
    wrong[0] = wrong[0] == 'A' ? 'B' : 'A';
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(refusal(kJoiner, wire::Join{cookie(kJoiner), ++nonce, wrong, {}}),
                  wire::Refusal::UnknownCode);
    }
    // Once three wrong codes are used up, even the right code is refused, so lookups stop for that
    // address.
    EXPECT_EQ(refusal(kJoiner, wire::Join{cookie(kJoiner), ++nonce, room.code, {}}),
              wire::Refusal::TooManyTries);
    // Another address still finds it; the first gets one more try every 20 s.
    now += 20000;
    join(kJoiner, room.code);
    // Four refusals are counted: three UnknownCode and one TooManyTries.
    EXPECT_EQ(server->counters().refusedCode, 4u);
}

TEST_F(ServerFixture, TheWholeServerHasABudgetOfWrongCodes) {
    limits.wrongCodesPerMinuteAll = 5;
    start();
    // Each of the five addresses guesses once, staying under any per-address limit, yet together
    // they use up the server-wide budget.
    for (uint32_t i = 0; i < 5; ++i) {
        const net::Endpoint guesser{0xC6336400 + i, 1000};
        EXPECT_EQ(
            refusal(guesser, wire::Join{cookie(guesser), 1, {'Z', 'Z', 'Z', 'Z', 'Z', 'Z'}, {}}),
            wire::Refusal::UnknownCode);
    }
    // kJoiner never guessed, yet it is refused because the budget is shared by all addresses.
    EXPECT_EQ(refusal(kJoiner, wire::Join{cookie(kJoiner), 1, {'Z', 'Z', 'Z', 'Z', 'Z', 'Z'}, {}}),
              wire::Refusal::TooManyTries);
}

TEST_F(ServerFixture, EachAddressIsLimitedInRate) {
    limits.requestBurst = 10;
    limits.requestsPerSecond = 5;
    start();
    int answered = 0;
    // Thirty Hellos come from one IP on thirty different ports. Only the burst of 10 is answered,
    // showing the limit is per IP, not per port.
    for (int i = 0; i < 30; ++i) {
        answered += ask({kHost.ip, static_cast<uint16_t>(1000 + i)}, wire::Hello{1}) ? 1 : 0;
    }
    EXPECT_EQ(answered, 10);
    EXPECT_EQ(server->counters().refusedRate, 20u);
    EXPECT_TRUE(ask(kJoiner, wire::Hello{1}).has_value());  // another address
    // One second at 5 per second refills five answers, hence 5 out of the next 30.
    now += 1000;
    answered = 0;
    for (int i = 0; i < 30; ++i) {
        answered += ask(kHost, wire::Hello{1}) ? 1 : 0;
    }
    EXPECT_EQ(answered, 5);
    EXPECT_NE(log.back().find("rate limit: 203.0.113.2 sends too fast"), std::string::npos);
}

TEST_F(ServerFixture, RoomsExpire) {
    start();
    const wire::Registered quiet = open(kHost);
    const wire::Registered lively = open(kJoiner);
    // Only the lively room hears a Wait every 10 s. By 30 s the quiet one has expired.
    for (int i = 0; i < 3; ++i) {
        now += 10000;
        expect<wire::Waiting>(kJoiner, wire::Wait{lively.token});
        server->tick(now);
    }
    EXPECT_EQ(server->rooms(), 1u);
    EXPECT_EQ(refusal(kHost, wire::Wait{quiet.token}), wire::Refusal::UnknownToken);
    EXPECT_NE(log.back().find("expired: the host went silent"), std::string::npos);
    // However lively, a room waits ten minutes at most.
    for (int i = 0; i < 60 && server->rooms() > 0; ++i) {
        now += 10000;
        // ask is used instead of expect because the Wait is refused once the room has gone.
        ask(kJoiner, wire::Wait{lively.token});
        server->tick(now);
    }
    EXPECT_EQ(server->rooms(), 0u);
    // Both rooms count as expired: the quiet one for silence, the lively one at its age cap.
    EXPECT_EQ(server->counters().roomsExpired, 2u);
}

TEST_F(ServerFixture, RoomsAndRelaysAreCapped) {
    limits.maxRooms = 2;
    limits.maxRelays = 1;
    start();
    const wire::Registered a = open(kHost);
    const wire::Registered b = open(kJoiner);
    // The third room is refused once maxRooms is 2, whoever asks.
    EXPECT_EQ(refusal(kStranger, wire::Register{cookie(kStranger), 1, {}}),
              wire::Refusal::ServerFull);
    // Each room gets its own joiner at its own address, so the relay cap is the only thing
    // stopping the second relay.
    const net::Endpoint joinerA{0x08080808, 1}, joinerB{0x08080809, 1};
    const wire::Paired pa = join(joinerA, a.code);
    const wire::Paired pb = join(joinerB, b.code);
    deliver(joinerA, wire::RelayRequest{pa.token});
    EXPECT_EQ(refusal(joinerB, wire::RelayRequest{pb.token}), wire::Refusal::RelayFull);
    EXPECT_EQ(server->relays(), 1u);
    // The two refusals are ServerFull for the room and RelayFull for the relay.
    EXPECT_EQ(server->counters().refusedFull, 2u);
}

class RelayTest : public ServerFixture {
protected:
    void pair() {
        start();
        room = open(kHost);
        joined = join(kJoiner, room.code);
    }
    void pairAndRelay() {
        pair();
        relayNow();
    }
    void relayNow() {
        const std::vector<servertest::Sent> sent =
            deliver(kJoiner, wire::RelayRequest{joined.token});
        ASSERT_EQ(sent.size(), 2u);
        // The bytes must match exactly, so the relay port field in the first answer here is 0.
        EXPECT_EQ(wire::encode(wire::RelayReady{joined.matchId, 0}), sent[0].bytes);
    }
    wire::Registered room;
    wire::Paired joined;
    // The payload is 7 bytes long; the byte-cap test sizes its limit in multiples of this.
    const std::vector<uint8_t> enet = {0x00, 0x00, 0x81, 0x23, 0x01, 0x02, 0x03};
};

TEST_F(RelayTest, CarriesDatagramsBetweenThePairOnly) {
    pair();
    // Before a relay is asked for, the pair's raw datagrams are neither forwarded nor answered.
    EXPECT_TRUE(deliver(kHost, enet).empty());  // not before the relay is asked for
    ASSERT_NO_FATAL_FAILURE(relayNow());

    std::vector<servertest::Sent> sent = deliver(kHost, enet);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].to, kJoiner);
    EXPECT_EQ(sent[0].bytes, enet);
    sent = deliver(kJoiner, enet);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].to, kHost);
    EXPECT_TRUE(deliver(kStranger, enet).empty());
    // A datagram from the host's IP on another port is treated as a stranger and dropped.
    EXPECT_TRUE(deliver({kHost.ip, 40001}, enet).empty());
    EXPECT_EQ(server->counters().relayedDatagrams, 2u);
    EXPECT_EQ(server->counters().relayedBytes, 2 * enet.size());
    // Three strangers are counted: the early datagram from the host, kStranger and the host IP on
    // the other port.
    EXPECT_EQ(server->counters().strangers, 3u);
    // The host learns of the relay from its next Wait too.
    EXPECT_EQ(expect<wire::RelayReady>(kHost, wire::Wait{room.token}).matchId, joined.matchId);
}

TEST_F(RelayTest, EndsAtItsByteCapOrWhenIdle) {
    // A cap of 70 bytes fits exactly ten 7-byte datagrams.
    limits.relayBytesPerMatch = 10 * 7;
    ASSERT_NO_FATAL_FAILURE(pairAndRelay());
    for (int i = 0; i < 10; ++i) {
        ASSERT_EQ(deliver(i % 2 == 0 ? kHost : kJoiner, enet).size(), 1u);
    }
    const std::vector<servertest::Sent> last = deliver(kHost, enet);
    // The eleventh datagram would pass the cap, so the relay ends, each side is told RelayEnded
    // and nothing is forwarded.
    ASSERT_EQ(last.size(), 2u);  // a refusal to each, nothing forwarded
    EXPECT_EQ(std::get<wire::Refused>(*wire::decode(last[0].bytes).message()).reason,
              wire::Refusal::RelayEnded);
    EXPECT_TRUE(deliver(kJoiner, enet).empty());
    EXPECT_EQ(server->relays(), 0u);

    nonce += 100;
    ASSERT_NO_FATAL_FAILURE(pairAndRelay());
    // One millisecond short of relayIdleMs the relay still stands; at exactly relayIdleMs it is
    // gone.
    now += limits.relayIdleMs - 1;
    server->tick(now);
    EXPECT_EQ(server->relays(), 1u);
    now += 1;
    server->tick(now);
    EXPECT_EQ(server->relays(), 0u);
    EXPECT_NE(log.back().find("relay idle"), std::string::npos);
    EXPECT_EQ(server->counters().relaysEnded, 1u);
}

TEST_F(RelayTest, EachSideIsLimitedInRate) {
    limits.relayDatagramsPerSecond = 50;
    ASSERT_NO_FATAL_FAILURE(pairAndRelay());
    int forwarded = 0;
    for (int i = 0; i < 80; ++i) {
        // The host's 80 datagrams meet a limit of 50 per second, so 30 are dropped.
        forwarded += static_cast<int>(deliver(kHost, enet).size());
    }
    EXPECT_EQ(forwarded, 50);
    // The joiner's side has its own allowance, untouched by the host's flood.
    EXPECT_EQ(deliver(kJoiner, enet).size(), 1u);
    EXPECT_EQ(server->counters().relayDropped, 30u);
}

// Whatever a spoofed address sends (random bytes, or well-formed requests with made-up
// cookies and tokens), the server never answers it with more bytes than it sent.
TEST_F(ServerFixture, NeverAnswersAnUnprovenAddressWithMoreThanItSent) {
    // The rate limits are raised so that refusals for speed cannot hide what the server would
    // answer.
    limits.requestBurst = 1000000;
    limits.requestsPerSecond = 1000000;
    start();
    const wire::Registered room = open(kHost);  // a real room, so codes can hit
    // A fixed seed makes every run send the same 20000 datagrams.
    std::mt19937_64 random(5);
    for (int i = 0; i < 20000; ++i) {
        // The port is i cut to 16 bits, so ports repeat after 65536 datagrams.
        const net::Endpoint spoofed{static_cast<uint32_t>(random()), static_cast<uint16_t>(i)};
        std::vector<uint8_t> bytes;
        const uint64_t value = random();
        switch (i % 8) {
            case 0:
                bytes = wire::encode(wire::Hello{value});
                break;
            case 1:
                bytes = wire::encode(wire::Register{value, value, {}});
                break;
            case 2:
                bytes = wire::encode(wire::Join{value, value, room.code, {}});
                break;
            case 3:
                // Half of these carry the real room token, but from an address it was never given
                // to.
                bytes = wire::encode(wire::Wait{i % 2 == 0 ? room.token : value});
                break;
            case 4:
                bytes = wire::encode(wire::RelayRequest{value});
                break;
            case 5:
                bytes = wire::encode(wire::Leave{value});
                break;
            default:
                bytes.resize(value % 80);
                for (uint8_t& b : bytes) {
                    b = static_cast<uint8_t>(random());
                }
                // Half of the random datagrams get a valid header and a type from 0 to 15, so they
                // reach the message decoder instead of failing at the header.
                if (i % 2 == 0 && bytes.size() >= 4) {
                    bytes[0] = wire::kMagic0;
                    bytes[1] = wire::kMagic1;
                    bytes[2] = wire::kProtocol;
                    bytes[3] = static_cast<uint8_t>(value % 16);
                }
        }
        std::size_t answered = 0;
        for (const servertest::Sent& s : deliver(spoofed, bytes)) {
            EXPECT_EQ(s.to, spoofed);
            answered += s.bytes.size();
        }
        ASSERT_LE(answered, bytes.size()) << "datagram " << i;
    }
    // No spoofed datagram opened or removed a room.
    EXPECT_EQ(server->rooms(), 1u);
}

TEST_F(ServerFixture, SourcesAreForgottenWhenQuietAndCapped) {
    limits.maxSources = 3;
    start();
    // Of five addresses, only maxSources = 3 are tracked. The other two are refused and counted as
    // rate refusals.
    for (uint32_t i = 0; i < 5; ++i) {
        ask({0x01020300 + i, 1}, wire::Hello{1});
    }
    EXPECT_EQ(server->sources(), 3u);
    EXPECT_EQ(server->counters().refusedRate, 2u);
    // After 120 s of quiet, tick forgets every source, and a new address is answered again.
    now += 120000;
    server->tick(now);
    EXPECT_EQ(server->sources(), 0u);
    EXPECT_TRUE(ask({0x01020304, 1}, wire::Hello{1}).has_value());
}

TEST_F(ServerFixture, CountersLineSaysWhatHappened) {
    start();
    const wire::Registered room = open(kHost);
    join(kJoiner, room.code);
    deliver(kStranger, std::vector<uint8_t>{1, 2, 3});
    const std::string line = server->countersLine();
    for (const char* part :
         {"rooms 1 (opened 1, joined 1, expired 0)", "watchers 0 (paired 0)", "relays 0",
          "strangers 1", "refused: rate 0, cookie 0, code 0, full 0", "sources 2"}) {
        EXPECT_NE(line.find(part), std::string::npos) << part << " in " << line;
    }
}

TEST(ServerCodes, NumberAndCodeAreInverse) {
    // Checks the round trip at both ends of the code space, 0 and kCodeSpace - 1, as well as at
    // values in between.
    for (const uint64_t n : {uint64_t{0}, uint64_t{1}, uint64_t{22}, uint64_t{23},
                             uint64_t{123456789}, net::kCodeSpace - 1}) {
        EXPECT_EQ(server::codeNumber(net::codeFromNumber(n)), n);
    }
}

}  // namespace
