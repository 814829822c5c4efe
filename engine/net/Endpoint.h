// A UDP endpoint as the rendezvous with the match server sees it: an IPv4 address and a port.
// ENet speaks IPv4 only, so this is all a game's socket can be reached at.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace net {

struct Address;

struct Endpoint {
    uint32_t ip = 0;  // host byte order: 127.0.0.1 is 0x7F000001
    uint16_t port = 0;
    bool operator==(const Endpoint&) const = default;
};

// "a.b.c.d:port".
std::string toString(const Endpoint& endpoint);
// Looks the host name up (IPv4 only); nothing, and a reason, when it cannot.
std::optional<Endpoint> resolve(const Address& address, std::string& error);
// The address of this machine's interface that traffic to `target` leaves from (what the
// other player can reach on the same local network); nothing when there is no route.
std::optional<uint32_t> localAddressToward(const Endpoint& target);

struct EndpointHash {
    std::size_t operator()(const Endpoint& e) const noexcept {
        return std::hash<uint64_t>()((static_cast<uint64_t>(e.ip) << 16) | e.port);
    }
};

}  // namespace net
