/*
 * Runs the rendezvous server's rooms. receive hands relayed bytes to relay, rate-limits each
 * address through admit, decodes the rest and passes each request kind to its handler. A Hello
 * earns a cookie that Register, Join and Watch must bring back; Register opens a room under a
 * random code, Join takes the player seat (pairing slot 0) and Watch takes a watcher slot from 1
 * to kMaxWatchers. rooms_ is keyed by the code's number, tokens_ maps each token to its room and
 * slot, and hosts_ maps a waiting host's address to its room. tick must be called regularly: it
 * alone expires rooms, pairings and quiet sources.
 */
#include "server/RoomServer.h"

#include <utility>
#include <vector>

namespace server {

namespace wire = net::wire;
using net::Endpoint;

namespace {

// Null when the message holds another alternative, which lets receive test and bind each kind in
// one if.
template <typename T>
const T* as(const wire::Message& message) {
    return std::get_if<T>(&message);
}

// Datagrams no game sends the server are dropped like unreadable ones.
bool fromServerOrPeer(const wire::Message& m) {
    // These are kinds the server or a peer sends, never a game asking the server.
    return std::holds_alternative<wire::Cookie>(m) || std::holds_alternative<wire::Registered>(m) ||
           std::holds_alternative<wire::Waiting>(m) || std::holds_alternative<wire::Paired>(m) ||
           std::holds_alternative<wire::RelayReady>(m) ||
           std::holds_alternative<wire::Refused>(m) || std::holds_alternative<wire::Punch>(m) ||
           std::holds_alternative<wire::PunchAck>(m);
}

}  // namespace

// Reads the code as a number in base kCodeAlphabet.size(), first character most significant; with
// size 23, characters at alphabet positions 2 and 5 give 2*23+5 = 51. onRegister keys each room by
// the number it turns into a code, so lookups rely on the two agreeing.
uint64_t codeNumber(const net::MatchCode& code) {
    uint64_t number = 0;
    for (const char c : code) {
        number = number * net::kCodeAlphabet.size() + net::kCodeAlphabet.find(c);
    }
    return number;
}

// wrongCodesAll_ is one bucket of wrong-code tries shared by every address, full from time 0.
RoomServer::RoomServer(const ServerLimits& limits, Outbox& outbox, Random random, Log log)
    : limits_(limits),
      outbox_(outbox),
      random_(std::move(random)),
      log_(std::move(log)),
      cookies_(limits.cookieSlotMs, random_),
      wrongCodesAll_(limits.wrongCodesPerMinuteAll, 0) {}

std::string RoomServer::countersLine() const {
    return server::countersLine(counters_, rooms(), watchers(), relays(), sources());
}

void RoomServer::receive(const Endpoint& from, std::span<const uint8_t> bytes, uint64_t nowMs,
                         uint8_t via) {
    ++counters_.datagrams;
    // Anything not in rendezvous form is relayed traffic, whichever port it came in on.
    if (!wire::isRendezvous(bytes)) {
        relay(from, via, bytes, nowMs);
        return;
    }
    if (via != 0) {
        ++counters_.unreadable;  // the relay ports carry nothing but relayed datagrams
        return;
    }
    // Limiting comes before decoding, so a flooding address is turned away at the cost of a map
    // lookup.
    Source* source = admit(from, nowMs);
    if (source == nullptr) {
        ++counters_.refusedRate;
        return;
    }
    const wire::Decoded decoded = wire::decode(bytes);
    const wire::Message* message = decoded.message();
    if (message == nullptr || fromServerOrPeer(*message)) {
        ++counters_.unreadable;
        return;
    }
    // Join and Watch share onJoin and differ only in the watcher flag. Any other kind that passed
    // the filter is ignored.
    if (const auto* hello = as<wire::Hello>(*message)) {
        onHello(from, *hello, nowMs);
    } else if (const auto* registration = as<wire::Register>(*message)) {
        onRegister(from, *registration, nowMs);
    } else if (const auto* join = as<wire::Join>(*message)) {
        onJoin(from, *source, join->cookie, join->nonce, join->code, join->local, false, nowMs);
    } else if (const auto* watch = as<wire::Watch>(*message)) {
        onJoin(from, *source, watch->cookie, watch->nonce, watch->code, watch->local, true, nowMs);
    } else if (const auto* wait = as<wire::Wait>(*message)) {
        onWait(from, *wait, nowMs);
    } else if (const auto* relayRequest = as<wire::RelayRequest>(*message)) {
        onRelayRequest(from, *relayRequest, nowMs);
    } else if (const auto* leave = as<wire::Leave>(*message)) {
        onLeave(from, *leave);
    }
}

// Limits by IP address alone, so every port of one machine shares a bucket. A new address is
// turned away while maxSources are tracked; that is logged once, until tick frees room. A limited
// address is logged once per run of dropped datagrams, and its first accepted one re-arms the log.
RoomServer::Source* RoomServer::admit(const Endpoint& from, uint64_t nowMs) {
    auto it = sources_.find(from.ip);
    if (it == sources_.end()) {
        if (sources_.size() >= limits_.maxSources) {
            if (!sourcesFullLogged_) {
                log_("too many addresses at once (" + std::to_string(sources_.size()) +
                     "): new ones are dropped until some go quiet");
                sourcesFullLogged_ = true;
            }
            return nullptr;
        }
        Source fresh;
        fresh.requests = TokenBucket(limits_.requestBurst, nowMs);
        fresh.wrongCodes = TokenBucket(limits_.wrongCodesPerMinute, nowMs);
        it = sources_.emplace(from.ip, fresh).first;
    }
    Source& source = it->second;
    source.seenMs = nowMs;
    if (!source.requests.take(nowMs, limits_.requestsPerSecond, limits_.requestBurst)) {
        if (!source.limited) {
            source.limited = true;
            std::string address = net::toString(from);
            // Cuts at the last ':' so the line names the address without the port, which the limit
            // ignores.
            address.resize(address.rfind(':'));
            log_("rate limit: " + address + " sends too fast, its datagrams are dropped");
        }
        return nullptr;
    }
    source.limited = false;
    return &source;
}

// Keeps nothing: the cookie goes to the sender's address with its nonce echoed, and only a later
// request from that address can show it again.
void RoomServer::onHello(const Endpoint& from, const wire::Hello& m, uint64_t nowMs) {
    send(from, wire::Cookie{m.nonce, cookies_.issue(from, nowMs)});
}

void RoomServer::onRegister(const Endpoint& from, const wire::Register& m, uint64_t nowMs) {
    if (!cookies_.valid(from, m.cookie, nowMs)) {
        ++counters_.refusedCookie;
        refuse(from, m.nonce, wire::Refusal::BadCookie);
        return;
    }
    // A host address already holding a room either repeats its request (same nonce) or starts
    // afresh, which closes the old room first.
    if (const auto it = hosts_.find(from); it != hosts_.end()) {
        Room& room = rooms_.at(it->second);
        if (room.registerNonce == m.nonce) {
            // Our answer was lost: the same room again.
            room.hostSeenMs = nowMs;
            send(from, wire::Registered{m.nonce, room.hostToken, room.code, from});
            return;
        }
        close(it->second, "replaced by a new room from the same address");
    }
    if (rooms_.size() >= limits_.maxRooms) {
        ++counters_.refusedFull;
        log_("refused a room for " + net::toString(from) + ": all " +
             std::to_string(limits_.maxRooms) + " rooms taken");
        refuse(from, m.nonce, wire::Refusal::ServerFull);
        return;
    }
    uint64_t key = 0;
    // With at most maxRooms of 23^6 codes taken, a free one comes at the first try or so.
    for (int tries = 0; tries < 64; ++tries) {
        // Draws a code number in [0, kCodeSpace); after 64 taken draws the request is refused as
        // if full.
        key = random_() % net::kCodeSpace;
        if (!rooms_.contains(key)) {
            break;
        }
    }
    if (rooms_.contains(key)) {
        ++counters_.refusedFull;
        refuse(from, m.nonce, wire::Refusal::ServerFull);
        return;
    }
    Room room;
    room.code = net::codeFromNumber(key);
    room.hostToken = nonZeroRandom();
    room.registerNonce = m.nonce;
    room.hostPublic = from;
    room.hostLocal = m.local;
    room.createdMs = room.hostSeenMs = nowMs;
    rooms_.emplace(key, room);
    // The host token maps to slot 0, the player's slot too; byToken tells host from player by
    // address and token.
    tokens_[room.hostToken] = Place{key, 0};
    hosts_[from] = key;
    ++counters_.roomsOpened;
    log_("room " + net::formatCode(room.code) + " opened by " + net::toString(from));
    send(from, wire::Registered{m.nonce, room.hostToken, room.code, from});
}

void RoomServer::onJoin(const Endpoint& from, Source& source, uint64_t cookie, uint64_t nonce,
                        const net::MatchCode& code, const Endpoint& local, bool watcher,
                        uint64_t nowMs) {
    if (!cookies_.valid(from, cookie, nowMs)) {
        ++counters_.refusedCookie;
        refuse(from, nonce, wire::Refusal::BadCookie);
        return;
    }
    // The retransmission check below answers only the peer, since the host already had its Paired.
    const uint64_t key = codeNumber(code);
    const auto it = rooms_.find(key);
    bool inRoom = false;
    if (it != rooms_.end()) {
        Room& room = it->second;
        inRoom = room.hostPublic == from;
        for (std::size_t slot = 0; slot < room.pairings.size(); ++slot) {
            const Pairing& p = room.pairings[slot];
            if (!p.used || p.peerPublic != from) {
                continue;
            }
            // Same address, same nonce and same role: a repeated request, answered again without a
            // new pairing.
            if (p.nonce == nonce && (slot != 0) == watcher) {
                sendPaired(room, static_cast<uint8_t>(slot), false);  // our answer was lost
                return;
            }
            inRoom = true;
        }
    }
    // A watcher may come at any time; a player while the room waits for one, or in place of
    // one no longer heard. An address already in the room is neither: each side of a pairing
    // must be told apart by its address.
    const bool found = it != rooms_.end() && !inRoom &&
                       (watcher || !it->second.paired() || playerGone(it->second, nowMs));
    if (!knownCode(from, source, nonce, code, found, nowMs)) {
        return;
    }
    // knownCode returns true only when found is set, so it points at a room here.
    Room& room = it->second;
    if (!watcher && room.paired()) {
        // The host checks who takes the seat: a stranger with the code is turned away there.
        dropPlayer(room, from);
    }
    uint8_t slot = 0;
    if (watcher) {
        // Starts at 1 and stops at the first unused watcher slot; with kMaxWatchers 3 and slots 1
        // and 2 used, slot is 3. The bound is tested first, so a full room ends at kMaxWatchers +
        // 1 without reading past the last slot.
        while (slot <= kMaxWatchers && (slot == 0 || room.pairings[slot].used)) {
            ++slot;
        }
        if (slot > kMaxWatchers) {
            ++counters_.refusedFull;
            log_("refused a watcher of " + net::formatCode(room.code) + " from " +
                 net::toString(from) + ": all " + std::to_string(kMaxWatchers) + " watchers taken");
            refuse(from, nonce, wire::Refusal::WatchersFull);
            return;
        }
    }
    Pairing& p = room.pairings[slot];
    p = Pairing{};
    p.used = true;
    p.pairedMs = nowMs;
    p.peerSeenMs = nowMs;
    p.peerPublic = from;
    p.peerLocal = local;
    p.nonce = nonce;
    p.peerToken = nonZeroRandom();
    // The player shares the room's token, while each watcher pairing has its own host token, so
    // the host can leave one watcher without closing the room.
    p.hostToken = watcher ? nonZeroRandom() : room.hostToken;
    p.matchId = nonZeroRandom();
    tokens_[p.peerToken] = Place{key, slot};
    if (watcher) {
        tokens_[p.hostToken] = Place{key, slot};
        ++watchers_;
        ++counters_.watchersPaired;
    } else {
        // From now on a Register from the host's address neither finds nor closes this room; close
        // checks for a newer entry before erasing.
        hosts_.erase(room.hostPublic);
        ++counters_.roomsJoined;
    }
    log_("room " + net::formatCode(room.code) + (watcher ? " watched" : " joined") + " from " +
         net::toString(from) + " (host " + net::toString(room.hostPublic) + ")");
    // The peer hears first, with its nonce echoed; the host's copy carries nonce 0.
    sendPaired(room, slot, false);
    sendPaired(room, slot, true);
}

// Both buckets are checked before the room lookup's result is used: when either is empty, every
// request gets TooManyTries, hit or miss. Only misses take a try.
bool RoomServer::knownCode(const Endpoint& from, Source& source, uint64_t nonce,
                           const net::MatchCode& code, bool found, uint64_t nowMs) {
    // Out of tries, no lookup at all: the answer would tell a guesser whether it hit.
    const double perMinute = limits_.wrongCodesPerMinute / 60.0;
    // The rate passed to the buckets is per second, as requestsPerSecond is in admit: with
    // wrongCodesPerMinute 6, perMinute is 0.1, one try back every 10 s, at most 6 held.
    const double allPerMinute = limits_.wrongCodesPerMinuteAll / 60.0;
    if (source.wrongCodes.empty(nowMs, perMinute, limits_.wrongCodesPerMinute) ||
        wrongCodesAll_.empty(nowMs, allPerMinute, limits_.wrongCodesPerMinuteAll)) {
        ++counters_.refusedCode;
        refuse(from, nonce, wire::Refusal::TooManyTries);
        return false;
    }
    if (!found) {
        source.wrongCodes.take(nowMs, perMinute, limits_.wrongCodesPerMinute);
        wrongCodesAll_.take(nowMs, allPerMinute, limits_.wrongCodesPerMinuteAll);
        ++counters_.refusedCode;
        log_("wrong code " + net::formatCode(code) + " from " + net::toString(from));
        refuse(from, nonce, wire::Refusal::UnknownCode);
        return false;
    }
    return true;
}

// A relayed player is gone after playerQuietMs without being seen; an unrelayed pairing is judged
// by its age alone, once it reaches playerSettledMs.
bool RoomServer::playerGone(const Room& room, uint64_t nowMs) const {
    const Pairing& p = room.pairings[0];
    return p.relaying ? nowMs - p.peerSeenMs >= limits_.playerQuietMs
                      : nowMs - p.pairedMs >= limits_.playerSettledMs;
}

// Frees slot 0 for the newcomer; endRelay's text is added to the log line.
void RoomServer::dropPlayer(Room& room, const Endpoint& next) {
    Pairing& p = room.pairings[0];
    tokens_.erase(p.peerToken);  // the host's token is the room's, and stays
    std::string line = "player " + net::toString(p.peerPublic) + " of " +
                       net::formatCode(room.code) + " no longer heard";
    line += endRelay(room, 0);
    log_(line + ": the seat is offered to " + net::toString(next));
    p = Pairing{};
}

// Each side gets the other's public and local addresses and the shared matchId; the watcher flag
// tells the host which kind of peer is coming.
void RoomServer::sendPaired(const Room& room, uint8_t slot, bool toHost) {
    const Pairing& p = room.pairings[slot];
    const bool watcher = slot != 0;
    if (toHost) {
        send(room.hostPublic,
             wire::Paired{0, p.hostToken, p.matchId, p.peerPublic, p.peerLocal, watcher});
    } else {
        send(p.peerPublic, wire::Paired{p.nonce, p.peerToken, p.matchId, room.hostPublic,
                                        room.hostLocal, watcher});
    }
}

// A token counts only from the address it was handed to: the host's address with the room token or
// that pairing's host token, or the peer's own address with its peer token. Anything else is
// treated as unknown.
std::optional<RoomServer::Place> RoomServer::byToken(const Endpoint& from, uint64_t token) {
    const auto it = tokens_.find(token);
    if (it == tokens_.end()) {
        return std::nullopt;
    }
    const Place place = it->second;
    const Room& room = rooms_.at(place.key);
    const Pairing& p = room.pairings[place.slot];
    const bool host =
        from == room.hostPublic && (token == room.hostToken || (p.used && token == p.hostToken));
    const bool peer = p.used && token == p.peerToken && from == p.peerPublic;
    return host || peer ? std::optional<Place>(place) : std::nullopt;
}

void RoomServer::onWait(const Endpoint& from, const wire::Wait& m, uint64_t nowMs) {
    const std::optional<Place> place = byToken(from, m.token);
    // Only the room's own token may wait, so a watcher pairing's host token is refused here; the
    // refusal echoes the token where a nonce would go.
    if (!place || m.token != rooms_.at(place->key).hostToken) {
        refuse(from, m.token, wire::Refusal::UnknownToken);
        return;
    }
    Room& room = rooms_.at(place->key);
    room.hostSeenMs = nowMs;
    // Every pairing the host may still be making its way to: relayed, or young enough to
    // punch. Each answer goes to the host's proven address.
    bool told = false;
    for (std::size_t slot = 0; slot < room.pairings.size(); ++slot) {
        const Pairing& p = room.pairings[slot];
        if (p.relaying) {
            sendRelayReady(room, static_cast<uint8_t>(slot), true);
            told = true;
        } else if (p.used && nowMs - p.pairedMs < limits_.pairedMs) {
            sendPaired(room, static_cast<uint8_t>(slot), true);
            told = true;
        }
    }
    if (!told) {
        send(from, wire::Waiting{m.token});
    }
}

// Unknown or misplaced tokens are ignored without an answer. Slot 0 closes the whole room
// whichever side leaves; a watcher slot ends only that watcher.
void RoomServer::onLeave(const Endpoint& from, const wire::Leave& m) {
    const std::optional<Place> place = byToken(from, m.token);
    if (!place) {
        return;
    }
    const bool host = from == rooms_.at(place->key).hostPublic;
    if (place->slot == 0) {
        close(place->key, host ? "left by the host" : "left by the joiner");
    } else {
        unpair(place->key, place->slot, host ? "left by the host" : "left by the watcher");
    }
}

void RoomServer::tick(uint64_t nowMs) {
    // Rooms and pairings are only collected while iterating, since unpair and close erase from
    // rooms_ and would break the loop.
    std::vector<std::pair<uint64_t, const char*>> ending;
    std::vector<std::pair<Place, const char*>> leaving;
    for (const auto& [key, room] : rooms_) {
        bool watched = false;
        for (uint8_t slot = 1; slot <= kMaxWatchers; ++slot) {
            const Pairing& p = room.pairings[slot];
            if (!p.used) {
                continue;
            }
            // A relayed watcher leaves after relayIdleMs without relayed traffic, an unrelayed one
            // once pairedMs have passed since pairing.
            if (p.relaying ? nowMs - p.relaySeenMs >= limits_.relayIdleMs
                           : nowMs - p.pairedMs >= limits_.pairedMs) {
                leaving.emplace_back(Place{key, slot},
                                     p.relaying ? "relay idle" : "paired and done with the server");
            } else {
                watched = true;
            }
        }
        const Pairing& player = room.pairings[0];
        if (player.relaying) {
            if (nowMs - player.relaySeenMs >= limits_.relayIdleMs) {
                ending.emplace_back(key, "relay idle");
            }
        } else if (player.used) {
            // A host that keeps asking is taking watchers: its room stays while it asks.
            if (nowMs - player.pairedMs >= limits_.pairedMs && !watched &&
                nowMs - room.hostSeenMs >= limits_.roomIdleMs) {
                ending.emplace_back(key, "paired and done with the server");
            }
        } else if (nowMs - room.hostSeenMs >= limits_.roomIdleMs) {
            ending.emplace_back(key, "expired: the host went silent");
        } else if (nowMs - room.createdMs >= limits_.roomLifetimeMs) {
            ending.emplace_back(key, "expired: nobody joined in time");
        }
    }
    // Watchers leave first; a room closed afterwards finds their slots already free.
    for (const auto& [place, why] : leaving) {
        unpair(place.key, place.slot, why);
    }
    for (const auto& [key, why] : ending) {
        const Room& room = rooms_.at(key);
        // roomsExpired counts only rooms that never got a player.
        if (!room.paired()) {
            ++counters_.roomsExpired;
        }
        close(key, why);
    }
    // A source quiet this long has a full bucket again: forgetting it changes nothing.
    const uint64_t quietMs =
        60000 + static_cast<uint64_t>(limits_.requestBurst) * 1000 / limits_.requestsPerSecond;
    std::erase_if(sources_,
                  [&](const auto& entry) { return nowMs - entry.second.seenMs >= quietMs; });
    // Re-arms the once-only log in admit for the next time the table fills.
    if (sources_.size() < limits_.maxSources) {
        sourcesFullLogged_ = false;
    }
}

// Slot 0 is the player, whose leaving ends the whole match. A watcher's two tokens are dropped and
// its slot reset, so the slot search in onJoin can reuse it.
void RoomServer::unpair(uint64_t key, uint8_t slot, std::string_view why) {
    if (slot == 0) {
        close(key, why);
        return;
    }
    Room& room = rooms_.at(key);
    Pairing& p = room.pairings[slot];
    tokens_.erase(p.hostToken);
    tokens_.erase(p.peerToken);
    std::string line =
        "watcher " + net::toString(p.peerPublic) + " of " + net::formatCode(room.code);
    line += endRelay(room, slot);
    line += " gone: ";
    line += why;
    log_(line);
    p = Pairing{};
    --watchers_;
}

// An unknown key is ignored, so a room already closed may be named again. The room is erased last,
// as its fields are read until then.
void RoomServer::close(uint64_t key, std::string_view why) {
    const auto it = rooms_.find(key);
    if (it == rooms_.end()) {
        return;
    }
    const Room& room = it->second;
    for (uint8_t slot = 1; slot <= kMaxWatchers; ++slot) {
        if (room.pairings[slot].used) {
            unpair(key, slot, "the match closed");
        }
    }
    const Pairing& player = room.pairings[0];
    tokens_.erase(room.hostToken);
    if (player.used) {
        tokens_.erase(player.peerToken);
    }
    // hosts_ may now send this address to a newer room (the entry was erased when a player
    // joined), which must stay.
    if (const auto host = hosts_.find(room.hostPublic);
        host != hosts_.end() && host->second == key) {
        hosts_.erase(host);
    }
    std::string line = (room.paired() ? "match " : "room ") + net::formatCode(room.code);
    line += endRelay(room, 0);
    line += " closed: ";
    line += why;
    log_(line);
    rooms_.erase(it);
}

void RoomServer::send(const Endpoint& to, const wire::Message& message) {
    const std::vector<uint8_t> bytes = wire::encode(message);
    // Via 0 as in receive: answers leave from the rendezvous port, not a relay port.
    outbox_.send(to, bytes, 0);
}

void RoomServer::refuse(const Endpoint& to, uint64_t nonce, wire::Refusal reason) {
    send(to, wire::Refused{nonce, reason});
}

// Redraws until nonzero, so no token or match id handed out is 0.
uint64_t RoomServer::nonZeroRandom() {
    uint64_t value = 0;
    while (value == 0) {
        value = random_();
    }
    return value;
}

}  // namespace server
