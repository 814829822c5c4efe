// Watchers in a room: paired with the host beside the player and never in its place, capped,
// each with its own tokens and its own relay, and the room kept while its host takes them.
#include <gtest/gtest.h>

#include <set>

#include "tests/server/ServerFixture.h"

namespace {

using servertest::ServerFixture;
namespace wire = net::wire;

net::Endpoint watcherAt(uint32_t i) {
    return {0xC6336400 + i, static_cast<uint16_t>(30000 + i)};  // 198.51.100.i
}

TEST_F(ServerFixture, ARoomTakesAPlayerAndUpToEightWatchersBesideIt) {
    start();
    const wire::Registered room = open(kHost);
    // A watcher may come before the player: it does not use the code up.
    const uint64_t c = cookie(watcherAt(1));
    const std::vector<servertest::Sent> sent =
        deliver(watcherAt(1), wire::Watch{c, 501, room.code, kJoinerLocal});
    ASSERT_EQ(sent.size(), 2u);
    const auto first = std::get<wire::Paired>(*wire::decode(sent[0].bytes).message());
    const auto toHost = std::get<wire::Paired>(*wire::decode(sent[1].bytes).message());
    EXPECT_EQ(sent[1].to, kHost);
    EXPECT_TRUE(first.watcher);
    EXPECT_TRUE(toHost.watcher);
    EXPECT_EQ(first.peerPublic, kHost);
    EXPECT_EQ(toHost.peerPublic, watcherAt(1));
    EXPECT_EQ(toHost.matchId, first.matchId);
    // The host's side of a watcher's pairing has a token of its own, not the room's.
    EXPECT_NE(toHost.token, room.token);
    // A lost answer comes again the same.
    EXPECT_EQ(expect<wire::Paired>(watcherAt(1), wire::Watch{c, 501, room.code, kJoinerLocal}),
              first);

    const wire::Paired player = join(kJoiner, room.code);
    EXPECT_FALSE(player.watcher);
    std::set<uint64_t> ids = {first.matchId, player.matchId};
    for (uint32_t i = 2; i <= 8; ++i) {
        ids.insert(watch(watcherAt(i), room.code).matchId);
    }
    EXPECT_EQ(ids.size(), 9u);
    EXPECT_EQ(server->watchers(), 8u);
    EXPECT_EQ(refusal(watcherAt(9), wire::Watch{cookie(watcherAt(9)), 1, room.code, {}}),
              wire::Refusal::WatchersFull);
    // The player's place is taken, and nobody in the room is paired twice.
    EXPECT_EQ(refusal(watcherAt(9), wire::Join{cookie(watcherAt(9)), 2, room.code, {}}),
              wire::Refusal::UnknownCode);
    EXPECT_EQ(refusal(kJoiner, wire::Watch{cookie(kJoiner), 3, room.code, {}}),
              wire::Refusal::UnknownCode);
    EXPECT_EQ(refusal(kHost, wire::Watch{cookie(kHost), 4, room.code, {}}),
              wire::Refusal::UnknownCode);

    // The host hears of every pairing on its next Wait.
    const std::vector<servertest::Sent> told = deliver(kHost, wire::Wait{room.token});
    ASSERT_EQ(told.size(), 9u);
    int watchers = 0;
    for (const servertest::Sent& s : told) {
        const auto p = std::get<wire::Paired>(*wire::decode(s.bytes).message());
        watchers += p.watcher ? 1 : 0;
        EXPECT_EQ(ids.count(p.matchId), 1u);
    }
    EXPECT_EQ(watchers, 8);

    // A watcher leaving frees its place; its token stands for nothing else.
    EXPECT_EQ(refusal(watcherAt(1), wire::Wait{first.token}), wire::Refusal::UnknownToken);
    deliver(watcherAt(1), wire::Leave{first.token});
    EXPECT_EQ(server->watchers(), 7u);
    EXPECT_EQ(server->rooms(), 1u);
    watch(watcherAt(9), room.code);
    EXPECT_EQ(server->counters().watchersPaired, 9u);
    EXPECT_EQ(server->counters().refusedFull, 1u);
}

TEST_F(ServerFixture, APairedRoomStaysWhileItsHostAsksAndEndsWhenItStops) {
    start();
    const wire::Registered room = open(kHost);
    join(kJoiner, room.code);
    const wire::Paired early = watch(watcherAt(1), room.code);
    for (int i = 0; i < 8; ++i) {
        now += 10000;
        deliver(kHost, wire::Wait{room.token});
        server->tick(now);
    }
    // Eighty seconds on: the young pairings are done with, the room still takes watchers.
    EXPECT_EQ(server->watchers(), 0u);
    EXPECT_EQ(refusal(watcherAt(1), wire::RelayRequest{early.token}), wire::Refusal::UnknownToken);
    EXPECT_EQ(expect<wire::Waiting>(kHost, wire::Wait{room.token}).token, room.token);
    const wire::Paired late = watch(watcherAt(2), room.code);
    EXPECT_TRUE(late.watcher);
    // A host that stops asking has its room closed once its last watcher is done.
    now += limits.pairedMs;
    server->tick(now);
    EXPECT_EQ(server->rooms(), 0u);
    EXPECT_EQ(refusal(watcherAt(3), wire::Watch{cookie(watcherAt(3)), 1, room.code, {}}),
              wire::Refusal::UnknownCode);
}

class WatcherRelayTest : public ServerFixture {
protected:
    void SetUp() override {
        start();
        room = open(kHost);
        player = join(kJoiner, room.code);
        a = watch(watcherAt(1), room.code);
        b = watch(watcherAt(2), room.code);
    }
    // The host's side of watcher `w`'s pairing, as the host heard it.
    wire::Paired hostSide(const net::Endpoint& w) {
        for (const servertest::Sent& s : deliver(kHost, wire::Wait{room.token})) {
            const auto p = std::get<wire::Paired>(*wire::decode(s.bytes).message());
            if (p.peerPublic == w) {
                return p;
            }
        }
        ADD_FAILURE() << "the host was not told of " << net::toString(w);
        return {};
    }
    wire::Registered room;
    wire::Paired player, a, b;
    const std::vector<uint8_t> enet = {0x00, 0x00, 0x81, 0x23, 0x01, 0x02, 0x03};
};

TEST_F(WatcherRelayTest, EachRelayedWatcherReachesTheHostThroughAPortOfItsOwn) {
    server->setRelayPorts({41001, 41002, 41003, 41004, 41005, 41006, 41007, 41008});
    const wire::Paired hostA = hostSide(watcherAt(1));
    const wire::Paired hostB = hostSide(watcherAt(2));
    std::vector<servertest::Sent> sent = deliver(watcherAt(1), wire::RelayRequest{a.token});
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].to, kHost);
    EXPECT_EQ(sent[0].bytes, wire::encode(wire::RelayReady{a.matchId, 41001}));
    EXPECT_EQ(sent[1].bytes, wire::encode(wire::RelayReady{a.matchId, 0}));
    // The host may ask for a watcher's relay too, with its side's token.
    sent = deliver(kHost, wire::RelayRequest{hostB.token});
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].bytes, wire::encode(wire::RelayReady{b.matchId, 41002}));
    EXPECT_EQ(server->relays(), 2u);
    EXPECT_NE(hostA.token, hostB.token);

    // Each watcher's datagrams reach the host from its slot's port, and what the host sends
    // to that port reaches that watcher only.
    sent = deliver(watcherAt(2), enet);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].to, kHost);
    EXPECT_EQ(sent[0].via, 2);
    sent = deliver(kHost, enet, 1);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].to, watcherAt(1));
    EXPECT_EQ(sent[0].via, 0);
    // The player's pairing is not relayed, nor is a slot nobody relays through.
    EXPECT_TRUE(deliver(kHost, enet, 0).empty());
    EXPECT_TRUE(deliver(kHost, enet, 3).empty());
    EXPECT_TRUE(deliver(kJoiner, enet).empty());
    EXPECT_EQ(server->counters().strangers, 3u);
    // Requests come on the server's own port only.
    EXPECT_TRUE(deliver(kHost, wire::encode(wire::Wait{room.token}), 1).empty());

    // A watcher's relay ends alone; the match's stays.
    deliver(kHost, wire::Leave{hostA.token});
    EXPECT_EQ(server->relays(), 1u);
    EXPECT_TRUE(deliver(kHost, enet, 1).empty());
    EXPECT_EQ(deliver(kHost, enet, 2).size(), 1u);
    deliver(kJoiner, wire::Leave{player.token});
    EXPECT_EQ(server->relays(), 0u);
    EXPECT_EQ(server->rooms(), 0u);
    EXPECT_EQ(server->watchers(), 0u);
}

TEST_F(WatcherRelayTest, AServerWithoutRelayPortsRelaysNoWatcher) {
    EXPECT_EQ(refusal(watcherAt(1), wire::RelayRequest{a.token}), wire::Refusal::RelayFull);
    // The player's relay needs none.
    EXPECT_EQ(expect<wire::RelayReady>(kJoiner, wire::RelayRequest{player.token}).matchId,
              player.matchId);
}

}  // namespace
