// What programs on one local network say to find each other without a match server: a
// joiner's probe, broadcast to the discovery port, and a host's answer with where its game
// listens, its machine's name and its menu's settings. Both are small and of fixed shape; the
// decoder takes nothing else.
//
// The discovery port is its own, next to the game's: a joiner cannot know which port a host
// chose for its game, a second socket keeps strangers' probes away from the game's socket
// (ENet and the match server's rendezvous read that one), and every host on a machine can
// listen on it at once, since a broadcast reaches each socket bound to its port.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace net::lan {

constexpr uint16_t kDiscoveryPort = 28463;
constexpr std::size_t kMaxName = 32;
constexpr std::size_t kMaxSettings = 8;

struct Probe {
    uint32_t nonce = 0;  // echoed by the answer, so that a joiner takes only answers to itself
    bool operator==(const Probe&) const = default;
};

struct Answer {
    uint32_t nonce = 0;
    uint16_t gamePort = 0;          // 1..65535
    bool busy = false;              // a player is connected already
    std::vector<uint8_t> settings;  // the host's menu settings as the game encodes them
    std::string name;               // the host machine's name: 1..kMaxName printable ASCII
    bool operator==(const Answer&) const = default;
};

// 9 bytes.
std::vector<uint8_t> encode(const Probe& probe);
// At most 54 bytes. The name is made printable and cut to kMaxName first ("?" when empty);
// settings longer than kMaxSettings are cut.
std::vector<uint8_t> encode(const Answer& answer);

// Nothing (and the reason) unless `bytes` are exactly one well-formed message of the kind.
std::optional<Probe> decodeProbe(std::span<const uint8_t> bytes, std::string& error);
std::optional<Answer> decodeAnswer(std::span<const uint8_t> bytes, std::string& error);

// This machine's name as an answer carries it.
std::string machineName();

}  // namespace net::lan
