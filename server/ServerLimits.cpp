/*
 * Turns the running counters and the gauges passed in into one log line. Each gauge sits beside
 * the totals that feed it, with refusals and stray or unreadable datagrams last.
 */
#include "server/ServerLimits.h"

namespace server {

std::string countersLine(const Counters& c, std::size_t rooms, std::size_t watchers,
                         std::size_t relays, std::size_t sources) {
    // One formatter serves both kinds: the size_t gauges convert to uint64_t on the way in.
    const auto n = [](uint64_t v) { return std::to_string(v); };
    return "counters: rooms " + n(rooms) + " (opened " + n(c.roomsOpened) + ", joined " +
           n(c.roomsJoined) + ", expired " + n(c.roomsExpired) + "), watchers " + n(watchers) +
           " (paired " + n(c.watchersPaired) + "), relays " + n(relays) + " (started " +
           n(c.relaysStarted) + ", ended " + n(c.relaysEnded) + "), relayed " + n(c.relayedBytes) +
           " bytes in " + n(c.relayedDatagrams) + " datagrams (" + n(c.relayDropped) +
           " dropped), refused: rate " + n(c.refusedRate) + ", cookie " + n(c.refusedCookie) +
           ", code " + n(c.refusedCode) + ", full " + n(c.refusedFull) + "; strangers " +
           n(c.strangers) + ", unreadable " + n(c.unreadable) + ", datagrams " + n(c.datagrams) +
           ", sources " + n(sources);
}

}  // namespace server
