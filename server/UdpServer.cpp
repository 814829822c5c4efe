#include "server/UdpServer.h"

#include <enet/enet.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/random.h>
#include <sys/socket.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <random>

#include "engine/net/EnetTransport.h"

namespace server {

namespace {

// ENet's largest datagram; anything longer is cut by the kernel and dropped here.
constexpr std::size_t kMaxDatagram = 4096;
// Datagrams taken from (and given to) the kernel in one call: at a few hundred relayed
// matches the system calls, not the rules, are what the server spends its time on.
constexpr unsigned kBatch = 64;
// Batches handled before the clock and the ticks are looked at again.
constexpr int kBatchesPerWake = 16;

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

// A datagram socket bound to `at`, with room for a burst of every relayed match's datagrams
// between two reads.
bool openSocket(ENetSocket& socket, const ENetAddress& at, std::string& error) {
    socket = enet_socket_create(ENET_SOCKET_TYPE_DATAGRAM);
    if (socket == ENET_SOCKET_NULL) {
        error = "no UDP socket could be opened";
        return false;
    }
    enet_socket_set_option(socket, ENET_SOCKOPT_RCVBUF, 1 << 20);
    enet_socket_set_option(socket, ENET_SOCKOPT_SNDBUF, 1 << 20);
    if (enet_socket_bind(socket, &at) != 0) {
        error = "UDP port " + std::to_string(at.port) + " cannot be listened on (is it in use?)";
        return false;
    }
    return true;
}

}  // namespace

// One direction's batch of datagrams with their addresses, laid out for recvmmsg and
// sendmmsg (ENet's socket is a plain descriptor on this system).
struct Batch {
    Batch() {
        for (unsigned i = 0; i < kBatch; ++i) {
            iov[i] = {data[i].data(), data[i].size()};
            headers[i].msg_hdr.msg_name = &addresses[i];
            headers[i].msg_hdr.msg_namelen = sizeof addresses[i];
            headers[i].msg_hdr.msg_iov = &iov[i];
            headers[i].msg_hdr.msg_iovlen = 1;
        }
    }
    std::array<std::array<uint8_t, kMaxDatagram>, kBatch> data{};
    std::array<sockaddr_in, kBatch> addresses{};
    std::array<iovec, kBatch> iov{};
    std::array<mmsghdr, kBatch> headers{};
    unsigned count = 0;
};

struct UdpServer::Impl final : Outbox {
    // The server's own port first, then one relay port per watcher slot.
    std::array<ENetSocket, 1 + kMaxWatchers> sockets{};
    std::array<uint16_t, 1 + kMaxWatchers> ports{};
    std::unique_ptr<RoomServer> rooms;
    RoomServer::Log log;
    std::unique_ptr<Batch> in = std::make_unique<Batch>();
    std::unique_ptr<Batch> out = std::make_unique<Batch>();
    uint8_t outVia = 0;  // the socket the queued datagrams leave by

    Impl() { sockets.fill(ENET_SOCKET_NULL); }
    ~Impl() override {
        for (const ENetSocket socket : sockets) {
            if (socket != ENET_SOCKET_NULL) {
                enet_socket_destroy(socket);
            }
        }
    }
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    void send(const net::Endpoint& to, std::span<const uint8_t> bytes, uint8_t via) override {
        if (bytes.size() > kMaxDatagram || via >= sockets.size() ||
            sockets[via] == ENET_SOCKET_NULL) {
            return;
        }
        if (out->count == kBatch || (out->count > 0 && via != outVia)) {
            flush();
        }
        outVia = via;
        const unsigned i = out->count++;
        std::memcpy(out->data[i].data(), bytes.data(), bytes.size());
        out->iov[i].iov_len = bytes.size();
        out->addresses[i] = sockaddr_in{};
        out->addresses[i].sin_family = AF_INET;
        out->addresses[i].sin_addr.s_addr = htonl(to.ip);
        out->addresses[i].sin_port = htons(to.port);
        out->headers[i].msg_hdr.msg_namelen = sizeof(sockaddr_in);
    }

    // Hands what is queued to the kernel; what it will not take now is dropped, as UDP may.
    void flush() {
        unsigned sent = 0;
        while (sent < out->count) {
            const int n =
                sendmmsg(sockets[outVia], &out->headers[sent], out->count - sent, MSG_DONTWAIT);
            if (n <= 0) {
                if (n < 0 && errno == EINTR) {
                    continue;
                }
                // A refused destination (an ICMP error reported here) must not stop the rest.
                ++sent;
                continue;
            }
            sent += static_cast<unsigned>(n);
        }
        out->count = 0;
    }

    // Waits until a socket has a datagram, for a tenth of a second at most (stop(), the
    // signals and the ticks are seen in time); false when none came.
    bool wait() {
        std::array<pollfd, 1 + kMaxWatchers> fds{};
        for (std::size_t i = 0; i < sockets.size(); ++i) {
            fds[i] = pollfd{sockets[i] == ENET_SOCKET_NULL ? -1 : sockets[i], POLLIN, 0};
        }
        return poll(fds.data(), fds.size(), 100) > 0;
    }

    // Reads up to a batch from socket `via` without waiting; the number of datagrams handed
    // to the rules.
    unsigned receive(uint8_t via) {
        for (unsigned i = 0; i < kBatch; ++i) {
            in->iov[i].iov_len = kMaxDatagram;
            in->headers[i].msg_hdr.msg_namelen = sizeof(sockaddr_in);
            in->headers[i].msg_hdr.msg_flags = 0;
        }
        const int n = recvmmsg(sockets[via], in->headers.data(), kBatch, MSG_DONTWAIT, nullptr);
        if (n <= 0) {
            return 0;
        }
        const uint64_t now = nowMs();
        for (int i = 0; i < n; ++i) {
            const mmsghdr& h = in->headers[static_cast<std::size_t>(i)];
            if ((h.msg_hdr.msg_flags & MSG_TRUNC) != 0) {
                continue;  // too long for any ENet packet
            }
            const sockaddr_in& from = in->addresses[static_cast<std::size_t>(i)];
            rooms->receive(
                net::Endpoint{ntohl(from.sin_addr.s_addr), ntohs(from.sin_port)},
                std::span<const uint8_t>(in->data[static_cast<std::size_t>(i)].data(), h.msg_len),
                now, via);
        }
        flush();
        return static_cast<unsigned>(n);
    }
};

UdpServer::UdpServer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
UdpServer::~UdpServer() = default;

std::unique_ptr<UdpServer> UdpServer::open(const std::string& bindHost, uint16_t port,
                                           const ServerLimits& limits, RoomServer::Log log,
                                           std::string& error) {
    if (!net::startEnet(error)) {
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
    // The relay ports follow the server's own (any free ones when that one is too).
    for (std::size_t i = 0; i < impl->sockets.size(); ++i) {
        ENetAddress at = address;
        const uint32_t wanted = i == 0 || port == 0 ? port : port + static_cast<uint32_t>(i);
        if (wanted > UINT16_MAX) {
            error = "UDP port " + std::to_string(port) + " leaves no room for the relay ports";
            return nullptr;
        }
        at.port = static_cast<uint16_t>(wanted);
        if (!openSocket(impl->sockets[i], at, error)) {
            if (i == 0) {
                return nullptr;
            }
            // Players are served without it; only this slot's watchers go unrelayed.
            log("relayed watchers in slot " + std::to_string(i) + " refused: " + error);
            if (impl->sockets[i] != ENET_SOCKET_NULL) {
                enet_socket_destroy(impl->sockets[i]);
                impl->sockets[i] = ENET_SOCKET_NULL;
            }
            error.clear();
            continue;
        }
        ENetAddress bound{};
        enet_socket_get_address(impl->sockets[i], &bound);
        impl->ports[i] = bound.port;
    }
    impl->log = log;
    impl->rooms = std::make_unique<RoomServer>(limits, *impl, secureRandom, std::move(log));
    std::array<uint16_t, kMaxWatchers> relayPorts{};
    std::copy(impl->ports.begin() + 1, impl->ports.end(), relayPorts.begin());
    impl->rooms->setRelayPorts(relayPorts);
    return std::unique_ptr<UdpServer>(new UdpServer(std::move(impl)));
}

uint16_t UdpServer::port() const {
    return impl_->ports[0];
}

std::array<uint16_t, kMaxWatchers> UdpServer::relayPorts() const {
    std::array<uint16_t, kMaxWatchers> ports{};
    std::copy(impl_->ports.begin() + 1, impl_->ports.end(), ports.begin());
    return ports;
}

const RoomServer& UdpServer::rooms() const {
    return *impl_->rooms;
}

void UdpServer::run(const RunOptions& options, std::atomic<bool>* statsNow) {
    uint64_t nextTick = nowMs() + 1000;
    const uint64_t statsEvery = static_cast<uint64_t>(options.statsEverySeconds) * 1000;
    uint64_t nextStats = statsEvery != 0 ? nowMs() + statsEvery : UINT64_MAX;
    while (!stopping_) {
        if (impl_->wait()) {
            for (uint8_t via = 0; via <= kMaxWatchers; ++via) {
                if (impl_->sockets[via] == ENET_SOCKET_NULL) {
                    continue;
                }
                for (int i = 0; i < kBatchesPerWake; ++i) {
                    if (impl_->receive(via) < kBatch) {
                        break;  // nothing more waits on this one
                    }
                }
            }
        }
        const uint64_t now = nowMs();
        if (now >= nextTick) {
            impl_->rooms->tick(now);
            impl_->flush();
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
