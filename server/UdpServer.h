// The match server's sockets: its UDP port and the watcher slots' relay ports after it
// (through ENet's socket layer; the server speaks no ENet protocol and accepts no ENet
// connection), a loop that hands every datagram to the RoomServer with the port it came in
// on, and the clock and tick around it.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "server/RoomServer.h"

namespace server {

struct RunOptions {
    uint32_t statsEverySeconds = 300;  // a counters line this often (0: never)
};

class UdpServer final {
public:
    // Binds `port` on `bindHost` (every interface when empty; port 0 takes a free one), and
    // the relay ports `port` + 1 to `port` + kMaxWatchers (free ones when `port` is 0).
    static std::unique_ptr<UdpServer> open(const std::string& bindHost, uint16_t port,
                                           const ServerLimits& limits, RoomServer::Log log,
                                           std::string& error);
    ~UdpServer();
    UdpServer(const UdpServer&) = delete;
    UdpServer& operator=(const UdpServer&) = delete;

    uint16_t port() const;
    std::array<uint16_t, kMaxWatchers> relayPorts() const;
    // Serves until stop() (from another thread or a signal handler). `statsNow` set from
    // outside asks for a counters line at once.
    void run(const RunOptions& options, std::atomic<bool>* statsNow = nullptr);
    void stop() { stopping_ = true; }
    // Read after run() has returned, or from the thread running it.
    const RoomServer& rooms() const;

    struct Impl;

private:
    explicit UdpServer(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
    std::atomic<bool> stopping_{false};
};

}  // namespace server
