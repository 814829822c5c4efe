// The host's side of finding games on the local network: a socket on the discovery port that
// answers each joiner's probe with where the game listens, the machine's name and the menu's
// settings. Only neighbours get one (senders on one of the machine's own networks), and
// answers are small and rate-limited per sender and in all, so that the beacon never floods
// the network whatever arrives.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/net/LanWire.h"
#include "engine/net/LocalAddresses.h"

namespace net {

class LanBeacon final {
public:
    // Listens on `port` of every interface (broadcasts included), or of `bindHost` when given;
    // other programs may listen on the same port. Nothing (and the reason) when it cannot.
    static std::unique_ptr<LanBeacon> open(uint16_t port, std::string& error,
                                           const std::string& bindHost = {});
    ~LanBeacon();
    LanBeacon(const LanBeacon&) = delete;
    LanBeacon& operator=(const LanBeacon&) = delete;

    // What the answers say from now on (the nonce is each probe's own).
    void setAnswer(lan::Answer answer);
    // Answers what has arrived; never blocks. `nowMs` (never going back) for the limits.
    void poll(uint64_t nowMs);

    uint16_t port() const { return port_; }
    uint32_t answered() const { return answered_; }
    // Datagrams that were no probe, came from outside the machine's networks, or over the
    // limits.
    uint32_t ignored() const { return ignored_; }

private:
    LanBeacon(int fd, uint16_t port) : fd_(fd), port_(port) {}
    bool allowed(uint64_t sender, uint64_t nowMs);
    bool neighbour(uint32_t address, uint64_t nowMs);

    int fd_;
    uint16_t port_;
    lan::Answer answer_;
    std::vector<Subnet> subnets_;
    uint64_t subnetsReadMs_ = 0;
    bool subnetsRead_ = false;
    std::unordered_map<uint64_t, uint64_t> lastAnswerMs_;  // by sender, bounded
    uint64_t windowStartMs_ = 0;
    uint32_t windowAnswers_ = 0;
    uint32_t answered_ = 0;
    uint32_t ignored_ = 0;
};

}  // namespace net
