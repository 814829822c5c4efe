// The match server's rules, apart from any socket: rooms under match codes, pairing, the
// relay between the two proven addresses of a match, rate limits, expiry and counters. It is
// handed each datagram with the time and sends through an Outbox; tick() expires what is old.
//
// Nothing leaves for an address that has not shown it receives there (by bringing back a
// cookie, or a token the server sent it) except a Cookie for a Hello at least as long. A
// relay forwards only between the two addresses its match was paired from, datagram for
// datagram, within a byte cap and a rate per side.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "engine/net/Endpoint.h"
#include "engine/net/MatchCode.h"
#include "engine/net/RendezvousWire.h"
#include "server/Cookies.h"
#include "server/ServerLimits.h"

namespace server {

class Outbox {
public:
    virtual ~Outbox() = default;
    virtual void send(const net::Endpoint& to, std::span<const uint8_t> bytes) = 0;
};

class RoomServer final {
public:
    using Random = std::function<uint64_t()>;                // unpredictable 64-bit values
    using Log = std::function<void(std::string_view line)>;  // one line per event

    RoomServer(const ServerLimits& limits, Outbox& outbox, Random random, Log log);

    void receive(const net::Endpoint& from, std::span<const uint8_t> bytes, uint64_t nowMs);
    // Expires rooms, matches, relays and idle sources; call about once a second.
    void tick(uint64_t nowMs);

    const Counters& counters() const { return counters_; }
    std::size_t rooms() const { return rooms_.size(); }
    std::size_t relays() const { return relays_.size() / 2; }
    std::size_t sources() const { return sources_.size(); }
    std::string countersLine() const;

private:
    struct Room {
        net::MatchCode code{};
        uint64_t hostToken = 0;
        uint64_t joinToken = 0;
        uint64_t matchId = 0;
        uint64_t registerNonce = 0;
        uint64_t joinNonce = 0;
        net::Endpoint hostPublic, hostLocal, joinerPublic, joinerLocal;
        uint64_t createdMs = 0;
        uint64_t hostSeenMs = 0;
        uint64_t pairedMs = 0;
        bool paired = false;
        bool relaying = false;
        uint64_t relayBytes = 0;
        uint64_t relaySeenMs = 0;
        TokenBucket hostRate, joinerRate;
    };
    struct Source {
        TokenBucket requests;
        TokenBucket wrongCodes;
        uint64_t seenMs = 0;
        bool limited = false;  // told the log once per episode
    };

    void relay(const net::Endpoint& from, std::span<const uint8_t> bytes, uint64_t nowMs);
    Source* admit(const net::Endpoint& from, uint64_t nowMs);
    void onHello(const net::Endpoint& from, const net::wire::Hello& m, uint64_t nowMs);
    void onRegister(const net::Endpoint& from, const net::wire::Register& m, uint64_t nowMs);
    void onJoin(const net::Endpoint& from, Source& source, const net::wire::Join& m,
                uint64_t nowMs);
    void onWait(const net::Endpoint& from, const net::wire::Wait& m, uint64_t nowMs);
    void onRelayRequest(const net::Endpoint& from, const net::wire::RelayRequest& m,
                        uint64_t nowMs);
    void onLeave(const net::Endpoint& from, const net::wire::Leave& m);
    // The room whose token this is, when `from` is the side the token was given to.
    Room* byToken(const net::Endpoint& from, uint64_t token);
    void sendPaired(const Room& room, bool toHost);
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
    std::unordered_map<uint64_t, Room> rooms_;       // by code number
    std::unordered_map<uint64_t, uint64_t> tokens_;  // host and join tokens -> code number
    std::unordered_map<net::Endpoint, uint64_t, net::EndpointHash> hosts_;   // waiting rooms
    std::unordered_map<net::Endpoint, uint64_t, net::EndpointHash> relays_;  // both sides
    std::unordered_map<uint32_t, Source> sources_;                           // by IPv4 address
    bool sourcesFullLogged_ = false;
};

// The number a code stands for (the inverse of net::codeFromNumber).
uint64_t codeNumber(const net::MatchCode& code);

}  // namespace server
