// A host's links to the programs that watch its matches, beside the one to the other player:
// each watcher has a number of its own, and what it sends arrives in a queue of its own, so
// that nothing a watcher does reaches the player's link. The real one is the host's
// EnetTransport; tests put a simulated one in its place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace net {

// The most programs that watch one host at once; one more is refused.
constexpr std::size_t kMaxWatchers = 8;
// What a program that connects to watch rather than to play puts in its connection request.
constexpr uint32_t kWatchRequest = 0x57415443;

struct WatcherEvent {
    enum class Kind {
        Connected,  // a new watcher, not yet introduced
        Packet,     // one message from it
        Lost,       // it is gone (left, timed out, or dropped by this side)
    };
    Kind kind = Kind::Packet;
    uint32_t watcher = 0;  // never reused while the links exist
    std::vector<uint8_t> bytes;
};

class WatcherLinks {
public:
    virtual ~WatcherLinks() = default;
    // Queues one reliable, ordered message for `watcher`; nothing when it is gone.
    virtual void sendToWatcher(uint32_t watcher, std::span<const uint8_t> bytes) = 0;
    // Sends what is queued for every watcher.
    virtual void flushWatchers() = 0;
    // The next event from any watcher, or nothing. Never blocks.
    virtual std::optional<WatcherEvent> receiveFromWatcher() = 0;
    // Sends what is queued for `watcher`, then ends its connection. Lost is not reported.
    virtual void dropWatcher(uint32_t watcher) = 0;
};

}  // namespace net
