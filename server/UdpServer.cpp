#include "server/UdpServer.h"

#include <enet/enet.h>

#include <sys/random.h>
#include <array>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <random>

namespace server {

namespace {

// ENet's largest datagram; anything longer is cut by the kernel and dropped here.
constexpr std::size_t kMaxDatagram = 4096;
// Datagrams handled before the clock and the ticks are looked at again.
constexpr int kBatch = 1024;

uint64_t nowMs() {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

uint64_t secureRandom() {
    uint64_t value = 0;
    auto* bytes = reinterpret_cast<uint8_t*>(&value);
    std::size_t have = 0;
    while (have < sizeof value) {
        const ssize_t got = getrandom(bytes + have, sizeof value - have, 0);
        if (got > 0) {
            have += static_cast<std::size_t>(got);
        } else if (got < 0 && errno != EINTR) {
            std::abort();  // no randomness means guessable codes: never serve without it
        }
    }
    return value;
}

}  // namespace

struct UdpServer::Impl final : Outbox {
    ENetSocket socket = ENET_SOCKET_NULL;
    uint16_t port = 0;
    std::unique_ptr<RoomServer> rooms;
    RoomServer::Log log;

    ~Impl() override {
        if (socket != ENET_SOCKET_NULL) {
            enet_socket_destroy(socket);
        }
    }

    void send(const net::Endpoint& to, std::span<const uint8_t> bytes) override {
        ENetAddress address{};
        address.host = ENET_HOST_TO_NET_32(to.ip);
        address.port = to.port;
        ENetBuffer buffer;
        buffer.data = const_cast<uint8_t*>(bytes.data());  // ENet's buffer type is not const
        buffer.dataLength = bytes.size();
        enet_socket_send(socket, &address, &buffer, 1);
    }
};

UdpServer::UdpServer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
UdpServer::~UdpServer() = default;

std::unique_ptr<UdpServer> UdpServer::open(const std::string& bindHost, uint16_t port,
                                           const ServerLimits& limits, RoomServer::Log log,
                                           std::string& error) {
    static std::once_flag once;
    static bool ready = false;
    std::call_once(once, [] {
        ready = enet_initialize() == 0;
        if (ready) {
            std::atexit(enet_deinitialize);
        }
    });
    if (!ready) {
        error = "the network library could not be started";
        return nullptr;
    }
    ENetAddress address{};
    address.host = ENET_HOST_ANY;
    address.port = port;
    if (!bindHost.empty() && enet_address_set_host_ip(&address, bindHost.c_str()) != 0) {
        error = "\"" + bindHost + "\" is not an IPv4 address";
        return nullptr;
    }
    auto impl = std::make_unique<Impl>();
    impl->socket = enet_socket_create(ENET_SOCKET_TYPE_DATAGRAM);
    if (impl->socket == ENET_SOCKET_NULL) {
        error = "no UDP socket could be opened";
        return nullptr;
    }
    enet_socket_set_option(impl->socket, ENET_SOCKOPT_NONBLOCK, 1);
    // Room for a burst of every relayed match's datagrams between two reads.
    enet_socket_set_option(impl->socket, ENET_SOCKOPT_RCVBUF, 1 << 20);
    enet_socket_set_option(impl->socket, ENET_SOCKOPT_SNDBUF, 1 << 20);
    if (enet_socket_bind(impl->socket, &address) != 0) {
        error = "UDP port " + std::to_string(port) + " cannot be listened on (is it in use?)";
        return nullptr;
    }
    ENetAddress bound{};
    enet_socket_get_address(impl->socket, &bound);
    impl->port = bound.port;
    impl->log = log;
    impl->rooms = std::make_unique<RoomServer>(limits, *impl, secureRandom, std::move(log));
    return std::unique_ptr<UdpServer>(new UdpServer(std::move(impl)));
}

uint16_t UdpServer::port() const {
    return impl_->port;
}

const RoomServer& UdpServer::rooms() const {
    return *impl_->rooms;
}

void UdpServer::run(const RunOptions& options, std::atomic<bool>* statsNow) {
    std::array<uint8_t, kMaxDatagram> data{};
    uint64_t nextTick = nowMs() + 1000;
    const uint64_t statsEvery = static_cast<uint64_t>(options.statsEverySeconds) * 1000;
    uint64_t nextStats = statsEvery != 0 ? nowMs() + statsEvery : UINT64_MAX;
    while (!stopping_) {
        enet_uint32 condition = ENET_SOCKET_WAIT_RECEIVE | ENET_SOCKET_WAIT_INTERRUPT;
        // Short enough for stop() and the signals to be seen within a tenth of a second.
        enet_socket_wait(impl_->socket, &condition, 100);
        uint64_t now = nowMs();
        for (int i = 0; i < kBatch; ++i) {
            ENetAddress from{};
            ENetBuffer buffer;
            buffer.data = data.data();
            buffer.dataLength = data.size();
            const int length = enet_socket_receive(impl_->socket, &from, &buffer, 1);
            if (length == 0) {
                break;
            }
            if (length < 0) {
                continue;  // too long for any ENet packet, or an error report: dropped
            }
            impl_->rooms->receive(
                net::Endpoint{ENET_NET_TO_HOST_32(from.host), from.port},
                std::span<const uint8_t>(data.data(), static_cast<std::size_t>(length)), now);
            if ((i & 63) == 63) {
                now = nowMs();
            }
        }
        now = nowMs();
        if (now >= nextTick) {
            impl_->rooms->tick(now);
            nextTick = now + 1000;
        }
        const bool asked = statsNow != nullptr && statsNow->exchange(false);
        if (asked || now >= nextStats) {
            impl_->log(impl_->rooms->countersLine());
            if (now >= nextStats) {
                nextStats = now + statsEvery;
            }
        }
    }
}

}  // namespace server
