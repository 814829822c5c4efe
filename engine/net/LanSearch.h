// The joiner's side of finding games on the local network: probes sent to the discovery port
// of each network's broadcast address, and the hosts that answered, each once.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/net/Endpoint.h"
#include "engine/net/LanWire.h"

namespace net {

class LanSearch final {
public:
    struct Host {
        Endpoint game;  // where its game listens: the answer's address, the answer's port
        std::string name;
        std::vector<uint8_t> settings;  // as the host's game encodes them; check before use
        bool busy = false;
        uint64_t lastHeardMs = 0;
    };
    static constexpr std::size_t kMaxHosts = 16;

    // The broadcast address of every interface that is up and has one (loopback when none
    // has) and the limited broadcast, each on `port`.
    static std::vector<Endpoint> defaultTargets(uint16_t port = lan::kDiscoveryPort);
    // Probes go to `targets`. Nothing (and the reason) when no socket can be had.
    static std::unique_ptr<LanSearch> open(std::vector<Endpoint> targets, std::string& error);
    ~LanSearch();
    LanSearch(const LanSearch&) = delete;
    LanSearch& operator=(const LanSearch&) = delete;

    // Sends a probe when one is due and reads the answers; never blocks.
    void poll(uint64_t nowMs);
    // In the order first heard; a host that has not answered for a while is left out.
    std::vector<Host> hosts(uint64_t nowMs) const;

private:
    LanSearch(int fd, std::vector<Endpoint> targets, uint32_t nonce)
        : fd_(fd), targets_(std::move(targets)), nonce_(nonce) {}

    int fd_;
    std::vector<Endpoint> targets_;
    uint32_t nonce_;
    bool probed_ = false;
    uint64_t lastProbeMs_ = 0;
    std::vector<Host> hosts_;
};

}  // namespace net
