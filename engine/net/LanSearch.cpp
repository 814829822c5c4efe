/*
 * Finds hosts by broadcasting probes and collecting answers. defaultTargets builds the list of
 * broadcast endpoints, and open gives the socket broadcast permission and a random nonce. Each
 * poll call sends a probe to every target at most every 500 ms, drops hosts silent for 3 s, and
 * reads answers, keeping only those that echo this nonce. hosts() reports the list in first-heard
 * order, filtered by age at the time it is given.
 */
#include "engine/net/LanSearch.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <random>
#include <utility>

namespace net {

namespace {
constexpr uint64_t kProbeEveryMs = 500;
// A host is listed while it answered within this time (it answers every probe).
constexpr uint64_t kForgetMs = 3000;
constexpr int kReadsPerPoll = 64;

// Endpoint holds address and port in host order; both are turned to network order here.
sockaddr_in toSockaddr(const Endpoint& endpoint) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(endpoint.port);
    address.sin_addr.s_addr = htonl(endpoint.ip);
    return address;
}
}  // namespace

std::vector<Endpoint> LanSearch::defaultTargets(uint16_t port) {
    std::vector<Endpoint> targets;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) == 0) {
        for (const ifaddrs* at = list; at != nullptr; at = at->ifa_next) {
            // Only IPv4 interfaces that are up, flagged for broadcast and given a broadcast
            // address qualify.
            if (at->ifa_broadaddr == nullptr || at->ifa_addr == nullptr ||
                at->ifa_addr->sa_family != AF_INET || (at->ifa_flags & IFF_UP) == 0 ||
                (at->ifa_flags & IFF_BROADCAST) == 0) {
                continue;
            }
            sockaddr_in broadcast{};
            // The broadcast address is copied byte by byte into a sockaddr_in instead of being
            // read through the sockaddr pointer.
            std::copy_n(reinterpret_cast<const unsigned char*>(at->ifa_broadaddr), sizeof broadcast,
                        reinterpret_cast<unsigned char*>(&broadcast));
            const Endpoint target{ntohl(broadcast.sin_addr.s_addr), port};
            // An address of 0 is skipped, and two interfaces on one network give a single target.
            if (target.ip != 0 &&
                std::find(targets.begin(), targets.end(), target) == targets.end()) {
                targets.push_back(target);
            }
        }
        freeifaddrs(list);
    }
    // A broadcast reaches this machine's own hosts too; loopback only where no interface has
    // a broadcast address.
    if (targets.empty()) {
        targets.push_back(Endpoint{INADDR_LOOPBACK, port});
    }
    // The limited broadcast as well: every receiver takes it, even where an interface was
    // given its address without a broadcast address (as a bare "ip addr add" does).
    targets.push_back(Endpoint{INADDR_BROADCAST, port});
    return targets;
}

std::unique_ptr<LanSearch> LanSearch::open(std::vector<Endpoint> targets, std::string& error) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = "no socket for finding games on the local network";
        return nullptr;
    }
    const int yes = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &yes, sizeof yes);
    std::random_device device;
    // The nonce goes in every probe; answers that carry another are dropped in poll.
    return std::unique_ptr<LanSearch>(new LanSearch(fd, std::move(targets), device()));
}

LanSearch::~LanSearch() {
    ::close(fd_);
}

void LanSearch::poll(uint64_t nowMs) {
    // probed_ makes the first call probe at once, whatever nowMs is.
    if (!probed_ || nowMs - lastProbeMs_ >= kProbeEveryMs) {
        probed_ = true;
        lastProbeMs_ = nowMs;
        const std::vector<uint8_t> probe = lan::encode(lan::Probe{nonce_});
        for (const Endpoint& target : targets_) {
            const sockaddr_in to = toSockaddr(target);
            ::sendto(fd_, probe.data(), probe.size(), 0, reinterpret_cast<const sockaddr*>(&to),
                     sizeof to);
        }
    }
    // Forgotten hosts give their places to new ones.
    std::erase_if(hosts_, [nowMs](const Host& h) { return nowMs - h.lastHeardMs >= kForgetMs; });
    // Answers are at most 54 bytes. With MSG_TRUNC, got is a datagram's full length, so anything
    // over 128 bytes fails the size test below and is skipped.
    std::array<uint8_t, 128> buffer{};
    for (int i = 0; i < kReadsPerPoll; ++i) {
        sockaddr_in from{};
        socklen_t length = sizeof from;
        const ssize_t got = ::recvfrom(fd_, buffer.data(), buffer.size(), MSG_TRUNC,
                                       reinterpret_cast<sockaddr*>(&from), &length);
        if (got < 0) {
            return;
        }
        const auto size = static_cast<std::size_t>(got);
        std::string error;
        const std::optional<lan::Answer> answer =
            size <= buffer.size() ? lan::decodeAnswer({buffer.data(), size}, error) : std::nullopt;
        if (!answer || answer->nonce != nonce_) {
            continue;  // a stranger's, or an answer to another joiner
        }
        // A host is known by the answer's source address together with the game port it names, so
        // two games on one machine are two hosts.
        Host heard{Endpoint{ntohl(from.sin_addr.s_addr), answer->gamePort}, answer->name,
                   answer->settings, answer->busy, nowMs};
        const auto same = std::find_if(hosts_.begin(), hosts_.end(),
                                       [&heard](const Host& h) { return h.game == heard.game; });
        // A repeated answer refreshes settings, busy and the time; the name heard first stays.
        if (same != hosts_.end()) {
            same->settings = heard.settings;
            same->busy = heard.busy;
            same->lastHeardMs = nowMs;
        } else if (hosts_.size() < kMaxHosts) {
            hosts_.push_back(std::move(heard));
        }
    }
}

std::vector<LanSearch::Host> LanSearch::hosts(uint64_t nowMs) const {
    std::vector<Host> live;
    for (const Host& host : hosts_) {
        // Age is checked again here because poll may not have run since these hosts were last
        // heard.
        if (nowMs - host.lastHeardMs < kForgetMs) {
            live.push_back(host);
        }
    }
    return live;
}

}  // namespace net
