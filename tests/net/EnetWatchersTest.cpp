// The host's watchers over the real transport on 127.0.0.1: they connect beside the player
// without taking its seat, up to kMaxWatchers (one more is refused), and what each sends or
// is sent stays on its own link. Every wait is bounded.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/net/EnetTransport.h"
#include "engine/net/Messages.h"

namespace {

uint64_t wallMs() {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

bool until(const std::function<bool()>& done, uint64_t limitMs = 5000) {
    const uint64_t end = wallMs() + limitMs;
    while (wallMs() < end) {
        if (done()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

TEST(EnetWatchers, WatchersConnectBesideThePlayerUpToTheCapEachOnItsOwnLink) {
    std::string error;
    auto host = net::EnetTransport::host(0, error, "127.0.0.1");
    ASSERT_TRUE(host) << error;
    const net::Address where{"127.0.0.1", host->port()};

    std::vector<std::unique_ptr<net::EnetTransport>> watchers;
    for (std::size_t i = 0; i <= net::kMaxWatchers; ++i) {
        watchers.push_back(net::EnetTransport::join(where, error, true));
        ASSERT_TRUE(watchers.back()) << error;
    }
    auto player = net::EnetTransport::join(where, error);
    ASSERT_TRUE(player) << error;

    std::vector<uint32_t> admitted;
    bool playerHere = false;
    std::map<std::size_t, std::vector<net::TransportEvent>> heard;  // by watcher
    const auto look = [&] {
        while (auto event = host->receiveFromWatcher()) {
            if (event->kind == net::WatcherEvent::Kind::Connected) {
                admitted.push_back(event->watcher);
            }
        }
        while (auto event = host->receive()) {
            playerHere = playerHere || event->kind == net::TransportEvent::Kind::Connected;
        }
        player->pump();
        for (std::size_t i = 0; i < watchers.size(); ++i) {
            while (auto event = watchers[i]->receive()) {
                heard[i].push_back(std::move(*event));
            }
        }
    };
    // The player takes the seat although the watchers came first; one watcher too many is
    // told why and let go.
    ASSERT_TRUE(until([&] {
        look();
        std::size_t refused = 0;
        for (const auto& [i, events] : heard) {
            for (const net::TransportEvent& event : events) {
                const net::Decoded d = net::decode(event.bytes);
                refused += event.kind == net::TransportEvent::Kind::Packet && d.message &&
                           std::holds_alternative<net::Refusal>(*d.message);
            }
        }
        return playerHere && admitted.size() == net::kMaxWatchers && refused == 1;
    }));
    EXPECT_EQ(host->takeNotices().size(), 1u);

    // A watcher's word reaches the host as that watcher's, never on the player's link...
    const std::vector<uint8_t> ack = net::encode(net::WatchAck{5});
    std::size_t talker = 0;
    while (talker < watchers.size() && !watchers[talker]->connected()) {
        ++talker;
    }
    ASSERT_LT(talker, watchers.size());
    watchers[talker]->send(ack);
    watchers[talker]->flush();
    std::optional<net::WatcherEvent> got;
    ASSERT_TRUE(until([&] {
        player->pump();
        got = host->receiveFromWatcher();
        return got.has_value();
    }));
    EXPECT_EQ(got->kind, net::WatcherEvent::Kind::Packet);
    EXPECT_EQ(got->bytes, ack);
    EXPECT_FALSE(host->receive().has_value());

    // ...and what the host sends one watcher reaches that one alone.
    const std::vector<uint8_t> polls = net::encode(net::PollRun{0, {1}, {2}});
    host->sendToWatcher(got->watcher, polls);
    host->flushWatchers();
    heard.clear();
    ASSERT_TRUE(until([&] {
        look();
        return !heard[talker].empty();
    }));
    EXPECT_EQ(heard[talker].front().bytes, polls);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    look();
    for (const auto& [i, events] : heard) {
        for (const net::TransportEvent& event : events) {
            EXPECT_TRUE(i == talker || event.kind != net::TransportEvent::Kind::Packet) << i;
        }
    }

    // A watcher the host drops is let go.
    host->dropWatcher(got->watcher);
    ASSERT_TRUE(until([&] {
        look();
        return !watchers[talker]->connected();
    }));
}

}  // namespace
