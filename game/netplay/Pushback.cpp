/*
 * Hands out events that were put back before anything new from the wrapped transport. While
 * skipStale is set, it drops decoded inputs, state hashes, pings and pongs.
 */
#include "game/netplay/Pushback.h"

#include <utility>
#include <variant>

#include "engine/net/Messages.h"

namespace netplay {

std::optional<net::TransportEvent> Pushback::receive() {
    if (!front_.empty()) {
        net::TransportEvent event = std::move(front_.front());
        front_.pop_front();
        return event;
    }
    while (std::optional<net::TransportEvent> event = inner_.receive()) {
        // Non-packet events and packets that fail to decode pass through. Stale packets are
        // skipped until something passes or the inner transport is empty.
        if (!skipStale || event->kind != net::TransportEvent::Kind::Packet) {
            return event;
        }
        const net::Decoded decoded = net::decode(event->bytes);
        const bool stale =
            decoded.message && (std::holds_alternative<net::Inputs>(*decoded.message) ||
                                std::holds_alternative<net::StateHash>(*decoded.message) ||
                                std::holds_alternative<net::Ping>(*decoded.message) ||
                                std::holds_alternative<net::Pong>(*decoded.message));
        if (!stale) {
            return event;
        }
    }
    return std::nullopt;
}

}  // namespace netplay
