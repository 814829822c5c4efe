// The relay half of the match server's rules: starting a pairing's relay, and forwarding
// between its two sides, a watcher's through the relay port of its slot.
#include "server/RoomServer.h"

#include <string>

namespace server {

namespace wire = net::wire;
using net::Endpoint;

// The host is told the port its side of this pairing is relayed through: 0 for the player's slot,
// the slot's relay port for a watcher (slot 2 reads relayPorts_[1]). The peer always talks to the
// server's own port, so it is always told 0.
void RoomServer::sendRelayReady(const Room& room, uint8_t slot, bool toHost) {
    const Pairing& p = room.pairings[slot];
    if (toHost) {
        const uint16_t port = slot == 0 ? 0 : relayPorts_[slot - 1];
        send(room.hostPublic, wire::RelayReady{p.matchId, port});
    } else {
        send(p.peerPublic, wire::RelayReady{p.matchId, 0});
    }
}

std::string RoomServer::endRelay(const Room& room, uint8_t slot) {
    const Pairing& p = room.pairings[slot];
    if (!p.relaying) {
        return "";
    }
    // Removes the two keys onRelayRequest added: the host's address with the slot as port, and the
    // peer's with port 0. Both must go together, since relays() halves the map's size.
    relays_.erase(RelaySide{room.hostPublic, slot});
    relays_.erase(RelaySide{p.peerPublic, 0});
    ++counters_.relaysEnded;
    return " (relayed " + std::to_string(p.relayBytes) + " bytes)";
}

void RoomServer::onRelayRequest(const Endpoint& from, const wire::RelayRequest& m, uint64_t nowMs) {
    const std::optional<Place> place = byToken(from, m.token);
    // The slot must still be in use; a token that leads to a freed slot is refused as unknown.
    if (!place || !rooms_.at(place->key).pairings[place->slot].used) {
        refuse(from, m.token, wire::Refusal::UnknownToken);
        return;
    }
    Room& room = rooms_.at(place->key);
    Pairing& p = room.pairings[place->slot];
    const bool fromHost = from == room.hostPublic;
    // A repeated request, after a lost RelayReady for instance, is answered to the asker alone and
    // takes no second relay.
    if (p.relaying) {
        sendRelayReady(room, place->slot, fromHost);
        return;
    }
    const RelaySide hostSide{room.hostPublic, place->slot};
    const RelaySide peerSide{p.peerPublic, 0};
    // A watcher's side needs its slot's port; an address already relayed elsewhere (a host
    // that also watches another match) could not be told apart from the other relay.
    const bool noPort = place->slot != 0 && relayPorts_[place->slot - 1] == 0;
    if (relays() >= limits_.maxRelays || noPort || relays_.contains(hostSide) ||
        relays_.contains(peerSide)) {
        ++counters_.refusedFull;
        log_("refused to relay " + std::string(place->slot == 0 ? "match " : "a watcher of ") +
             net::formatCode(room.code) + ": all " + std::to_string(limits_.maxRelays) +
             " relays taken");
        refuse(from, m.token, wire::Refusal::RelayFull);
        return;
    }
    p.relaying = true;
    // Both clocks start now, and each side's bucket starts full, holding one second's worth of
    // datagrams.
    p.relaySeenMs = p.peerSeenMs = nowMs;
    p.hostRate = TokenBucket(limits_.relayDatagramsPerSecond, nowMs);
    p.peerRate = TokenBucket(limits_.relayDatagramsPerSecond, nowMs);
    relays_[hostSide] = *place;
    relays_[peerSide] = *place;
    ++counters_.relaysStarted;
    log_(std::string(place->slot == 0 ? "match " : "watcher of ") + net::formatCode(room.code) +
         " relayed between " + net::toString(room.hostPublic) + " and " +
         net::toString(p.peerPublic));
    sendRelayReady(room, place->slot, true);
    sendRelayReady(room, place->slot, false);
}

void RoomServer::relay(const Endpoint& from, uint8_t via, std::span<const uint8_t> bytes,
                       uint64_t nowMs) {
    const auto it = relays_.find(RelaySide{from, via});
    if (it == relays_.end()) {
        ++counters_.strangers;
        return;
    }
    const Place place = it->second;
    Room& room = rooms_.at(place.key);
    Pairing& p = room.pairings[place.slot];
    // A watcher's peer arrives on port 0 and its host on the slot's relay port. The player's
    // pairing has both sides on port 0, so they are told apart by address.
    const bool fromHost = from == room.hostPublic && via == place.slot;
    TokenBucket& rate = fromHost ? p.hostRate : p.peerRate;
    const double perSecond = limits_.relayDatagramsPerSecond;
    // Rate and burst are the same number: at 200, a side may send 200 datagrams at once, then 200
    // a second.
    if (!rate.take(nowMs, perSecond, perSecond)) {
        ++counters_.relayDropped;
        return;
    }
    // The cap is checked before counting. With 64 MiB allowed and 100 bytes to spare, a 101-byte
    // datagram ends the pairing, and both sides get RelayEnded under their own tokens.
    if (p.relayBytes + bytes.size() > limits_.relayBytesPerMatch) {
        refuse(room.hostPublic, p.hostToken, wire::Refusal::RelayEnded);
        refuse(p.peerPublic, p.peerToken, wire::Refusal::RelayEnded);
        unpair(place.key, place.slot,
               "relay limit of " + std::to_string(limits_.relayBytesPerMatch) + " bytes reached");
        return;
    }
    p.relayBytes += bytes.size();
    p.relaySeenMs = nowMs;
    if (!fromHost) {
        p.peerSeenMs = nowMs;
    }
    ++counters_.relayedDatagrams;
    counters_.relayedBytes += bytes.size();
    if (fromHost) {
        outbox_.send(p.peerPublic, bytes, 0);
    } else {
        // It leaves by the slot's port, the same via the host's side is keyed under in relays_.
        outbox_.send(room.hostPublic, bytes, place.slot);
    }
}

}  // namespace server
