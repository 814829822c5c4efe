// The match server's rules, apart from any socket: rooms under match codes, pairing, the
// relay between the two proven addresses of a match, rate limits, expiry and counters. It is
// handed each datagram with the time and sends through an Outbox; tick() expires what is old.
//
// A room pairs its host with one player and, beside it, with up to kMaxWatchers watchers;
// each pairing has its own tokens, match id and relay. The host keeps asking (Wait) while it
// takes watchers, and hears of every pairing still young.
//
// Nothing leaves for an address that has not shown it receives there (by bringing back a
// cookie, or a token the server sent it) except a Cookie for a Hello at least as long. A
// relay forwards only between the two addresses its pairing was made from, datagram for
// datagram, within a byte cap and a rate per side. The host has one socket for all its
// pairings, so a relayed watcher's datagrams reach it from, and are sent by it to, a relay
// port of the watcher's slot: that port is how the server tells the host's watchers apart.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "engine/net/Endpoint.h"
#include "engine/net/MatchCode.h"
#include "engine/net/RendezvousWire.h"
#include "engine/net/WatcherLinks.h"
#include "server/Cookies.h"
#include "server/ServerLimits.h"

namespace server {

// Watchers a room pairs its host with, beside its player: as many as a host takes.
constexpr std::size_t kMaxWatchers = net::kMaxWatchers;

class Outbox {
public:
    virtual ~Outbox() = default;
    // `via`: 0 for the server's own port, 1 to kMaxWatchers for that watcher slot's relay port.
    virtual void send(const net::Endpoint& to, std::span<const uint8_t> bytes, uint8_t via) = 0;
};

class RoomServer final {
public:
    using Random = std::function<uint64_t()>;                // unpredictable 64-bit values
    using Log = std::function<void(std::string_view line)>;  // one line per event

    RoomServer(const ServerLimits& limits, Outbox& outbox, Random random, Log log);

    // `via`: the port the datagram came in on, as Outbox::send numbers them.
    void receive(const net::Endpoint& from, std::span<const uint8_t> bytes, uint64_t nowMs,
                 uint8_t via = 0);
    // The relay ports, slot 1 first, as hosts are to be told them. Without them no watcher
    // is relayed (it is refused as RelayFull).
    void setRelayPorts(const std::array<uint16_t, kMaxWatchers>& ports) { relayPorts_ = ports; }
    // Expires rooms, matches, relays and idle sources; call about once a second.
    void tick(uint64_t nowMs);

    const Counters& counters() const { return counters_; }
    std::size_t rooms() const { return rooms_.size(); }
    std::size_t relays() const { return relays_.size() / 2; }
    std::size_t watchers() const { return watchers_; }
    std::size_t sources() const { return sources_.size(); }
    std::string countersLine() const;

private:
    // The host with its player (slot 0) or one watcher (slots 1 to kMaxWatchers).
    struct Pairing {
        bool used = false;
        uint64_t hostToken = 0;  // the room's token for the player's pairing
        uint64_t peerToken = 0;
        uint64_t matchId = 0;
        uint64_t nonce = 0;
        net::Endpoint peerPublic, peerLocal;
        uint64_t pairedMs = 0;
        bool relaying = false;
        uint64_t relayBytes = 0;
        uint64_t relaySeenMs = 0;
        uint64_t peerSeenMs = 0;  // the peer's last relayed datagram (or the pairing)
        TokenBucket hostRate, peerRate;
    };
    struct Room {
        net::MatchCode code{};
        uint64_t hostToken = 0;
        uint64_t registerNonce = 0;
        net::Endpoint hostPublic, hostLocal;
        uint64_t createdMs = 0;
        uint64_t hostSeenMs = 0;
        std::array<Pairing, 1 + kMaxWatchers> pairings;
        bool paired() const { return pairings[0].used; }
    };
    // Where a token or a relayed address leads: a room and one of its pairings.
    struct Place {
        uint64_t key = 0;
        uint8_t slot = 0;
    };
    // A relay side: the address and the port (as `via`) its datagrams come in on.
    struct RelaySide {
        net::Endpoint from;
        uint8_t via = 0;
        bool operator==(const RelaySide&) const = default;
    };
    struct RelaySideHash {
        std::size_t operator()(const RelaySide& s) const {
            return net::EndpointHash{}(s.from) * 31 + s.via;
        }
    };
    struct Source {
        TokenBucket requests;
        TokenBucket wrongCodes;
        uint64_t seenMs = 0;
        bool limited = false;  // told the log once per episode
    };

    void relay(const net::Endpoint& from, uint8_t via, std::span<const uint8_t> bytes,
               uint64_t nowMs);
    Source* admit(const net::Endpoint& from, uint64_t nowMs);
    void onHello(const net::Endpoint& from, const net::wire::Hello& m, uint64_t nowMs);
    void onRegister(const net::Endpoint& from, const net::wire::Register& m, uint64_t nowMs);
    // A Join (watcher false) or a Watch: the code read out and where the sender is.
    void onJoin(const net::Endpoint& from, Source& source, uint64_t cookie, uint64_t nonce,
                const net::MatchCode& code, const net::Endpoint& local, bool watcher,
                uint64_t nowMs);
    // False, after counting and refusing, when `code` is not to be looked up or names no room.
    bool knownCode(const net::Endpoint& from, Source& source, uint64_t nonce,
                   const net::MatchCode& code, bool found, uint64_t nowMs);
    // Whether the room's player may be replaced: see ServerLimits::playerQuietMs.
    bool playerGone(const Room& room, uint64_t nowMs) const;
    // Forgets the room's player pairing (its token and relay), leaving the room open.
    void dropPlayer(Room& room, const net::Endpoint& next);
    // Frees slot 0 (closing the room) or a watcher's slot.
    void unpair(uint64_t key, uint8_t slot, std::string_view why);
    void onWait(const net::Endpoint& from, const net::wire::Wait& m, uint64_t nowMs);
    // Stops relaying `slot`'s pairing, when it is relayed, and counts it; what the log line
    // adds about it.
    std::string endRelay(const Room& room, uint8_t slot);
    void onRelayRequest(const net::Endpoint& from, const net::wire::RelayRequest& m,
                        uint64_t nowMs);
    void onLeave(const net::Endpoint& from, const net::wire::Leave& m);
    // The pairing whose token this is, when `from` is the side the token was given to; the
    // room's own token leads to slot 0.
    std::optional<Place> byToken(const net::Endpoint& from, uint64_t token);
    void sendPaired(const Room& room, uint8_t slot, bool toHost);
    void sendRelayReady(const Room& room, uint8_t slot, bool toHost);
    void close(uint64_t key, std::string_view why);
    void send(const net::Endpoint& to, const net::wire::Message& message);
    void refuse(const net::Endpoint& to, uint64_t nonce, net::wire::Refusal reason);
    uint64_t nonZeroRandom();

    ServerLimits limits_;
    Outbox& outbox_;
    Random random_;
    Log log_;
    Cookies cookies_;
    Counters counters_;
    TokenBucket wrongCodesAll_;
    std::unordered_map<uint64_t, Room> rooms_;                              // by code number
    std::unordered_map<uint64_t, Place> tokens_;                            // every side's token
    std::unordered_map<net::Endpoint, uint64_t, net::EndpointHash> hosts_;  // waiting rooms
    std::unordered_map<RelaySide, Place, RelaySideHash> relays_;            // both sides
    std::array<uint16_t, kMaxWatchers> relayPorts_{};
    std::size_t watchers_ = 0;                      // watcher pairings in all rooms
    std::unordered_map<uint32_t, Source> sources_;  // by IPv4 address
    bool sourcesFullLogged_ = false;
};

// The number a code stands for (the inverse of net::codeFromNumber).
uint64_t codeNumber(const net::MatchCode& code);

}  // namespace server
