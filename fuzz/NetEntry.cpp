// The network messages as the other program might send them: each packet is decoded (and
// what is read must encode back to exactly its bytes), and the whole run is fed to a
// lockstep session that plays polls and frames in between, and, as a watcher's words, to a
// host's watchers that are sent the match meanwhile.
#include <algorithm>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <vector>

#include "engine/net/Lockstep.h"
#include "engine/net/Messages.h"
#include "engine/net/WatcherLinks.h"
#include "fuzz/FuzzEntries.h"
#include "game/netplay/Watchers.h"

namespace {

class QueueTransport final : public net::Transport {
public:
    void send(std::span<const uint8_t> bytes) override { sent += bytes.size(); }
    void sendUnordered(std::span<const uint8_t> bytes) override { sent += bytes.size(); }
    void flush() override {}
    std::optional<net::TransportEvent> receive() override {
        if (queue.empty()) {
            return std::nullopt;
        }
        net::TransportEvent event = std::move(queue.front());
        queue.pop_front();
        return event;
    }
    std::deque<net::TransportEvent> queue;
    std::size_t sent = 0;
};

class QueueWatcherLinks final : public net::WatcherLinks {
public:
    void sendToWatcher(uint32_t /*watcher*/, std::span<const uint8_t> bytes) override {
        sent += bytes.size();
    }
    void flushWatchers() override {}
    std::optional<net::WatcherEvent> receiveFromWatcher() override {
        if (queue.empty()) {
            return std::nullopt;
        }
        net::WatcherEvent event = std::move(queue.front());
        queue.pop_front();
        return event;
    }
    void dropWatcher(uint32_t /*watcher*/) override {}
    std::deque<net::WatcherEvent> queue;
    std::size_t sent = 0;
};

}  // namespace

void fuzzNetMessages(const uint8_t* data, size_t size) {
    if (size == 0) {
        return;
    }
    // The first byte picks the side and a clock step (an odd step: a session that is
    // interrupted rather than ended by a lost or silent peer, and resumed by an empty packet);
    // then packets, each after a length byte.
    const auto side = (data[0] & 1) != 0 ? net::kRight : net::kLeft;
    const uint64_t step = data[0] >> 1;
    uint64_t now = 0;
    QueueTransport transport;
    net::LockstepConfig config;
    config.resumable = (step & 1) != 0;
    net::Lockstep session(
        side, transport, [&now] { return now; }, config);
    uint32_t frame = 0;
    QueueWatcherLinks links;
    netplay::Watchers watchers(
        links, net::Presence{net::kProtocolVersion, "1.0", 1, false}, [&now] { return now; },
        [](const std::string&) {});
    links.queue.push_back({net::WatcherEvent::Kind::Connected, 1, {}});
    watchers.matchStarted(1, MatchSettings{});
    size_t at = 1;
    while (at < size) {
        const size_t length = std::min<size_t>(data[at], size - at - 1);
        const std::span<const uint8_t> packet(data + at + 1, length);
        at += 1 + length;
        const net::Decoded decoded = net::decode(packet);
        if (decoded.message) {
            const std::vector<uint8_t> again = net::encode(*decoded.message);
            if (!std::equal(again.begin(), again.end(), packet.begin(), packet.end())) {
                __builtin_trap();  // a message that does not survive its own round trip
            }
        }
        transport.queue.push_back({net::TransportEvent::Kind::Packet,
                                   std::vector<uint8_t>(packet.begin(), packet.end())});
        now += step;
        if (session.interrupted() && length == 0) {
            session.resume();
        }
        if (!session.submitted()) {
            session.submit(static_cast<uint8_t>(length));
        }
        if (session.advance() == net::Lockstep::Status::Ready) {
            session.submitHash(frame++, session.merged()[0]);
        }
        links.queue.push_back({net::WatcherEvent::Kind::Packet, 1,
                               std::vector<uint8_t>(packet.begin(), packet.end())});
        watchers.service();
        watchers.poll(session.merged().data());
        watchers.frame(frame);
        watchers.send();
    }
    session.pump();
}
