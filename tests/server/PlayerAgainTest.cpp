// A room's player taken again by a new Join: only once the old one is no longer heard (its
// relayed side silent, or its direct pairing long settled), never while the relay carries
// the match; the old pairing's token and relay go, the room, its host and watchers stay.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/server/ServerFixture.h"

namespace {

using servertest::ServerFixture;
namespace wire = net::wire;

constexpr net::Endpoint kAgain{0xCB007104, 50002};  // the joiner started again: a new socket

class PlayerAgainTest : public ServerFixture {
protected:
    void pair(bool relayed) {
        start();
        room = open(kHost);
        joined = join(kJoiner, room.code);
        if (relayed) {
            ASSERT_EQ(deliver(kJoiner, wire::RelayRequest{joined.token}).size(), 2u);
        }
    }
    // A Join from `from`: the Paired it got, or nothing when it was refused as a wrong code.
    std::optional<wire::Paired> joinAgain(const net::Endpoint& from) {
        const std::optional<wire::Message> answer =
            ask(from, wire::Join{cookie(from), ++nonce, room.code, kJoinerLocal});
        if (answer && std::holds_alternative<wire::Paired>(*answer)) {
            return std::get<wire::Paired>(*answer);
        }
        EXPECT_TRUE(answer && std::holds_alternative<wire::Refused>(*answer) &&
                    std::get<wire::Refused>(*answer).reason == wire::Refusal::UnknownCode);
        return std::nullopt;
    }
    bool logged(const std::string& text) const {
        return std::any_of(log.begin(), log.end(), [&](const std::string& line) {
            return line.find(text) != std::string::npos;
        });
    }
    wire::Registered room;
    wire::Paired joined;
    const std::vector<uint8_t> enet = {0x00, 0x00, 0x81, 0x23, 0x01, 0x02, 0x03};
};

TEST_F(PlayerAgainTest, ADirectPlayerIsReplacedOnlyOnceItsPairingHasSettled) {
    ASSERT_NO_FATAL_FAILURE(pair(false));
    now += limits.playerSettledMs - 1;
    EXPECT_FALSE(joinAgain(kAgain));
    now += 1;
    const std::optional<wire::Paired> again = joinAgain(kAgain);
    ASSERT_TRUE(again);
    EXPECT_NE(again->matchId, joined.matchId);
    EXPECT_EQ(again->peerPublic, kHost);
    // The host hears of its new player on its next Wait, under the room's token as before.
    const auto told = expect<wire::Paired>(kHost, wire::Wait{room.token});
    EXPECT_EQ(told.peerPublic, kAgain);
    EXPECT_EQ(told.matchId, again->matchId);
    EXPECT_FALSE(told.watcher);
    // The old player's token leads nowhere any more.
    EXPECT_EQ(refusal(kJoiner, wire::RelayRequest{joined.token}), wire::Refusal::UnknownToken);
    EXPECT_TRUE(logged("player 203.0.113.3:50000 of " + net::formatCode(room.code) +
                       " no longer heard: the seat is offered to 203.0.113.4:50002"));
    EXPECT_EQ(server->rooms(), 1u);
    EXPECT_EQ(server->counters().roomsJoined, 2u);
}

TEST_F(PlayerAgainTest, ARelayThatCarriesTheMatchIsNeverTakenOver) {
    ASSERT_NO_FATAL_FAILURE(pair(true));
    // The player's side goes on sending: however long the match lasts, nobody takes its place.
    for (int second = 0; second < 40; ++second) {
        now += 1000;
        ASSERT_EQ(deliver(kJoiner, enet).size(), 1u);
    }
    EXPECT_FALSE(joinAgain(kStranger));
    // The host alone sending does not keep the player's place.
    for (uint32_t ms = 0; ms < limits.playerQuietMs; ms += 1000) {
        now += 1000;
        ASSERT_EQ(deliver(kHost, enet).size(), 1u);
    }
    EXPECT_EQ(server->relays(), 1u);

    const std::optional<wire::Paired> again = joinAgain(kAgain);
    ASSERT_TRUE(again);
    // The old relay is gone from both sides; the new pairing asks for one of its own.
    EXPECT_EQ(server->relays(), 0u);
    EXPECT_TRUE(deliver(kJoiner, enet).empty());
    EXPECT_TRUE(deliver(kHost, enet).empty());
    EXPECT_TRUE(logged("(relayed "));
    EXPECT_EQ(deliver(kAgain, wire::RelayRequest{again->token}).size(), 2u);
    const std::vector<servertest::Sent> sent = deliver(kHost, enet);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].to, kAgain);
    // A relay idle for the minute a paused match waits is still there.
    now += 60000;
    server->tick(now);
    EXPECT_EQ(server->relays(), 1u);
}

TEST_F(PlayerAgainTest, AStrangerInThePlayersPlaceLeavesTheRoomAndItsWatchersAsTheyWere) {
    ASSERT_NO_FATAL_FAILURE(pair(true));
    server->setRelayPorts({41001, 41002, 41003, 41004, 41005, 41006, 41007, 41008});
    const net::Endpoint watcher{0xC6336401, 30001};
    const wire::Paired watching = watch(watcher, room.code);
    ASSERT_EQ(deliver(watcher, wire::RelayRequest{watching.token}).size(), 2u);
    now += limits.playerQuietMs;
    ASSERT_TRUE(joinAgain(kStranger));
    // The watcher's relay carries on; the host keeps its room and hears of the stranger,
    // whom its own session turns away.
    EXPECT_EQ(server->relays(), 1u);
    EXPECT_EQ(deliver(watcher, enet).size(), 1u);
    EXPECT_EQ(server->watchers(), 1u);
    bool toldOfStranger = false;
    for (const servertest::Sent& s : deliver(kHost, wire::Wait{room.token})) {
        const wire::Decoded decoded = wire::decode(s.bytes);
        const auto* paired = std::get_if<wire::Paired>(decoded.message());
        toldOfStranger = toldOfStranger || (paired != nullptr && paired->peerPublic == kStranger);
    }
    EXPECT_TRUE(toldOfStranger);
    // Once the stranger's pairing has settled without it, the player comes back the same way.
    now += limits.playerSettledMs;
    ASSERT_TRUE(joinAgain(kAgain));
    EXPECT_EQ(server->rooms(), 1u);
}

}  // namespace
