#include "server/RoomServer.h"

#include <utility>
#include <vector>

namespace server {

namespace wire = net::wire;
using net::Endpoint;

namespace {

template <typename T>
const T* as(const wire::Message& message) {
    return std::get_if<T>(&message);
}

// Datagrams no game sends the server are dropped like unreadable ones.
bool fromServerOrPeer(const wire::Message& m) {
    return std::holds_alternative<wire::Cookie>(m) || std::holds_alternative<wire::Registered>(m) ||
           std::holds_alternative<wire::Waiting>(m) || std::holds_alternative<wire::Paired>(m) ||
           std::holds_alternative<wire::RelayReady>(m) ||
           std::holds_alternative<wire::Refused>(m) || std::holds_alternative<wire::Punch>(m) ||
           std::holds_alternative<wire::PunchAck>(m);
}

}  // namespace

uint64_t codeNumber(const net::MatchCode& code) {
    uint64_t number = 0;
    for (const char c : code) {
        number = number * net::kCodeAlphabet.size() + net::kCodeAlphabet.find(c);
    }
    return number;
}

RoomServer::RoomServer(const ServerLimits& limits, Outbox& outbox, Random random, Log log)
    : limits_(limits),
      outbox_(outbox),
      random_(std::move(random)),
      log_(std::move(log)),
      cookies_(limits.cookieSlotMs, random_),
      wrongCodesAll_(limits.wrongCodesPerMinuteAll, 0) {}

std::string RoomServer::countersLine() const {
    return server::countersLine(counters_, rooms(), relays(), sources());
}

void RoomServer::receive(const Endpoint& from, std::span<const uint8_t> bytes, uint64_t nowMs) {
    ++counters_.datagrams;
    if (!wire::isRendezvous(bytes)) {
        relay(from, bytes, nowMs);
        return;
    }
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
    if (const auto* hello = as<wire::Hello>(*message)) {
        onHello(from, *hello, nowMs);
    } else if (const auto* registration = as<wire::Register>(*message)) {
        onRegister(from, *registration, nowMs);
    } else if (const auto* join = as<wire::Join>(*message)) {
        onJoin(from, *source, *join, nowMs);
    } else if (const auto* wait = as<wire::Wait>(*message)) {
        onWait(from, *wait, nowMs);
    } else if (const auto* relayRequest = as<wire::RelayRequest>(*message)) {
        onRelayRequest(from, *relayRequest, nowMs);
    } else if (const auto* leave = as<wire::Leave>(*message)) {
        onLeave(from, *leave);
    }
}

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
            address.resize(address.rfind(':'));
            log_("rate limit: " + address + " sends too fast, its datagrams are dropped");
        }
        return nullptr;
    }
    source.limited = false;
    return &source;
}

void RoomServer::onHello(const Endpoint& from, const wire::Hello& m, uint64_t nowMs) {
    send(from, wire::Cookie{m.nonce, cookies_.issue(from, nowMs)});
}

void RoomServer::onRegister(const Endpoint& from, const wire::Register& m, uint64_t nowMs) {
    if (!cookies_.valid(from, m.cookie, nowMs)) {
        ++counters_.refusedCookie;
        refuse(from, m.nonce, wire::Refusal::BadCookie);
        return;
    }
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
    tokens_[room.hostToken] = key;
    hosts_[from] = key;
    ++counters_.roomsOpened;
    log_("room " + net::formatCode(room.code) + " opened by " + net::toString(from));
    send(from, wire::Registered{m.nonce, room.hostToken, room.code, from});
}

void RoomServer::onJoin(const Endpoint& from, Source& source, const wire::Join& m, uint64_t nowMs) {
    if (!cookies_.valid(from, m.cookie, nowMs)) {
        ++counters_.refusedCookie;
        refuse(from, m.nonce, wire::Refusal::BadCookie);
        return;
    }
    const uint64_t key = codeNumber(m.code);
    const auto it = rooms_.find(key);
    if (it != rooms_.end() && it->second.paired && it->second.joinerPublic == from &&
        it->second.joinNonce == m.nonce) {
        sendPaired(it->second, false);  // our answer was lost
        return;
    }
    // Out of tries, no lookup at all: the answer would tell a guesser whether it hit.
    const double perMinute = limits_.wrongCodesPerMinute / 60.0;
    const double allPerMinute = limits_.wrongCodesPerMinuteAll / 60.0;
    if (source.wrongCodes.empty(nowMs, perMinute, limits_.wrongCodesPerMinute) ||
        wrongCodesAll_.empty(nowMs, allPerMinute, limits_.wrongCodesPerMinuteAll)) {
        ++counters_.refusedCode;
        refuse(from, m.nonce, wire::Refusal::TooManyTries);
        return;
    }
    if (it == rooms_.end() || it->second.paired || it->second.hostPublic == from) {
        source.wrongCodes.take(nowMs, perMinute, limits_.wrongCodesPerMinute);
        wrongCodesAll_.take(nowMs, allPerMinute, limits_.wrongCodesPerMinuteAll);
        ++counters_.refusedCode;
        log_("wrong code " + net::formatCode(m.code) + " from " + net::toString(from));
        refuse(from, m.nonce, wire::Refusal::UnknownCode);
        return;
    }
    Room& room = it->second;
    room.paired = true;
    room.pairedMs = nowMs;
    room.joinerPublic = from;
    room.joinerLocal = m.local;
    room.joinNonce = m.nonce;
    room.joinToken = nonZeroRandom();
    room.matchId = nonZeroRandom();
    tokens_[room.joinToken] = key;
    hosts_.erase(room.hostPublic);
    ++counters_.roomsJoined;
    log_("room " + net::formatCode(room.code) + " joined from " + net::toString(from) + " (host " +
         net::toString(room.hostPublic) + ")");
    sendPaired(room, false);
    sendPaired(room, true);
}

void RoomServer::sendPaired(const Room& room, bool toHost) {
    if (toHost) {
        send(room.hostPublic,
             wire::Paired{0, room.hostToken, room.matchId, room.joinerPublic, room.joinerLocal});
    } else {
        send(room.joinerPublic, wire::Paired{room.joinNonce, room.joinToken, room.matchId,
                                             room.hostPublic, room.hostLocal});
    }
}

RoomServer::Room* RoomServer::byToken(const Endpoint& from, uint64_t token) {
    const auto it = tokens_.find(token);
    if (it == tokens_.end()) {
        return nullptr;
    }
    Room& room = rooms_.at(it->second);
    const bool host = token == room.hostToken && from == room.hostPublic;
    const bool joiner = token == room.joinToken && from == room.joinerPublic;
    return host || joiner ? &room : nullptr;
}

void RoomServer::onWait(const Endpoint& from, const wire::Wait& m, uint64_t nowMs) {
    Room* room = byToken(from, m.token);
    if (room == nullptr || m.token != room->hostToken) {
        refuse(from, m.token, wire::Refusal::UnknownToken);
        return;
    }
    room->hostSeenMs = nowMs;
    if (room->relaying) {
        send(from, wire::RelayReady{room->matchId});
    } else if (room->paired) {
        sendPaired(*room, true);
    } else {
        send(from, wire::Waiting{m.token});
    }
}

void RoomServer::onRelayRequest(const Endpoint& from, const wire::RelayRequest& m, uint64_t nowMs) {
    Room* room = byToken(from, m.token);
    if (room == nullptr || !room->paired) {
        refuse(from, m.token, wire::Refusal::UnknownToken);
        return;
    }
    if (room->relaying) {
        send(from, wire::RelayReady{room->matchId});
        return;
    }
    if (relays() >= limits_.maxRelays) {
        ++counters_.refusedFull;
        log_("refused to relay match " + net::formatCode(room->code) + ": all " +
             std::to_string(limits_.maxRelays) + " relays taken");
        refuse(from, m.token, wire::Refusal::RelayFull);
        return;
    }
    room->relaying = true;
    room->relaySeenMs = nowMs;
    room->hostRate = TokenBucket(limits_.relayDatagramsPerSecond, nowMs);
    room->joinerRate = TokenBucket(limits_.relayDatagramsPerSecond, nowMs);
    const uint64_t key = codeNumber(room->code);
    relays_[room->hostPublic] = key;
    relays_[room->joinerPublic] = key;
    ++counters_.relaysStarted;
    log_("match " + net::formatCode(room->code) + " relayed between " +
         net::toString(room->hostPublic) + " and " + net::toString(room->joinerPublic));
    send(room->hostPublic, wire::RelayReady{room->matchId});
    send(room->joinerPublic, wire::RelayReady{room->matchId});
}

void RoomServer::onLeave(const Endpoint& from, const wire::Leave& m) {
    if (Room* room = byToken(from, m.token)) {
        close(codeNumber(room->code),
              m.token == room->hostToken ? "left by the host" : "left by the joiner");
    }
}

void RoomServer::relay(const Endpoint& from, std::span<const uint8_t> bytes, uint64_t nowMs) {
    const auto it = relays_.find(from);
    if (it == relays_.end()) {
        ++counters_.strangers;
        return;
    }
    const uint64_t key = it->second;
    Room& room = rooms_.at(key);
    const bool fromHost = from == room.hostPublic;
    TokenBucket& rate = fromHost ? room.hostRate : room.joinerRate;
    const double perSecond = limits_.relayDatagramsPerSecond;
    if (!rate.take(nowMs, perSecond, perSecond)) {
        ++counters_.relayDropped;
        return;
    }
    if (room.relayBytes + bytes.size() > limits_.relayBytesPerMatch) {
        refuse(room.hostPublic, room.hostToken, wire::Refusal::RelayEnded);
        refuse(room.joinerPublic, room.joinToken, wire::Refusal::RelayEnded);
        close(key,
              "relay limit of " + std::to_string(limits_.relayBytesPerMatch) + " bytes reached");
        return;
    }
    room.relayBytes += bytes.size();
    room.relaySeenMs = nowMs;
    ++counters_.relayedDatagrams;
    counters_.relayedBytes += bytes.size();
    outbox_.send(fromHost ? room.joinerPublic : room.hostPublic, bytes);
}

void RoomServer::tick(uint64_t nowMs) {
    std::vector<std::pair<uint64_t, const char*>> ending;
    for (const auto& [key, room] : rooms_) {
        if (room.relaying) {
            if (nowMs - room.relaySeenMs >= limits_.relayIdleMs) {
                ending.emplace_back(key, "relay idle");
            }
        } else if (room.paired) {
            if (nowMs - room.pairedMs >= limits_.pairedMs) {
                ending.emplace_back(key, "paired and done with the server");
            }
        } else if (nowMs - room.hostSeenMs >= limits_.roomIdleMs) {
            ending.emplace_back(key, "expired: the host went silent");
        } else if (nowMs - room.createdMs >= limits_.roomLifetimeMs) {
            ending.emplace_back(key, "expired: nobody joined in time");
        }
    }
    for (const auto& [key, why] : ending) {
        const Room& room = rooms_.at(key);
        if (!room.paired) {
            ++counters_.roomsExpired;
        }
        close(key, why);
    }
    // A source quiet this long has a full bucket again: forgetting it changes nothing.
    const uint64_t quietMs =
        60000 + static_cast<uint64_t>(limits_.requestBurst) * 1000 / limits_.requestsPerSecond;
    std::erase_if(sources_,
                  [&](const auto& entry) { return nowMs - entry.second.seenMs >= quietMs; });
    if (sources_.size() < limits_.maxSources) {
        sourcesFullLogged_ = false;
    }
}

void RoomServer::close(uint64_t key, std::string_view why) {
    const auto it = rooms_.find(key);
    if (it == rooms_.end()) {
        return;
    }
    const Room& room = it->second;
    tokens_.erase(room.hostToken);
    if (room.joinToken != 0) {
        tokens_.erase(room.joinToken);
    }
    if (const auto host = hosts_.find(room.hostPublic);
        host != hosts_.end() && host->second == key) {
        hosts_.erase(host);
    }
    std::string line = (room.paired ? "match " : "room ") + net::formatCode(room.code);
    if (room.relaying) {
        relays_.erase(room.hostPublic);
        relays_.erase(room.joinerPublic);
        ++counters_.relaysEnded;
        line += " (relayed " + std::to_string(room.relayBytes) + " bytes)";
    }
    line += " closed: ";
    line += why;
    log_(line);
    rooms_.erase(it);
}

void RoomServer::send(const Endpoint& to, const wire::Message& message) {
    const std::vector<uint8_t> bytes = wire::encode(message);
    outbox_.send(to, bytes);
}

void RoomServer::refuse(const Endpoint& to, uint64_t nonce, wire::Refusal reason) {
    send(to, wire::Refused{nonce, reason});
}

uint64_t RoomServer::nonZeroRandom() {
    uint64_t value = 0;
    while (value == 0) {
        value = random_();
    }
    return value;
}

}  // namespace server
