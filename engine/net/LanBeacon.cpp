/*
 * Answers discovery probes on a UDP socket. poll drains up to 64 datagrams per call, decodes each
 * as a probe and sends the current answer, stamped with that probe's nonce, back to its sender. A
 * datagram is dropped when it is no probe, when the answer has no game port, when its sender is
 * off the machine's networks, or when the rate limits refuse it. neighbour caches the machine's
 * subnets and reads them again every two seconds; allowed keeps a one-second answer count and each
 * sender's last answer time.
 */
#include "engine/net/LanBeacon.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <utility>

namespace net {

namespace {
// One answer per sender in this time, and at most kAnswersPerSecond in all: a joiner probes
// twice a second, and a network holds few of them.
constexpr uint64_t kPerSenderMs = 200;
constexpr uint32_t kAnswersPerSecond = 20;
constexpr std::size_t kSendersKept = 256;
// The machine's networks are read again this often: a laptop changes networks, and reading
// them on every probe would let probes cost more than their answers.
constexpr uint64_t kSubnetsReadMs = 2000;
// Datagrams read per poll; more wait for the next.
constexpr int kReadsPerPoll = 64;
}  // namespace

// SO_REUSEADDR lets other hosts on this machine bind the same port. getsockname reads back the
// bound port, so a port of 0 yields the one the system picked.
std::unique_ptr<LanBeacon> LanBeacon::open(uint16_t port, std::string& error,
                                           const std::string& bindHost) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = "no socket for finding games on the local network";
        return nullptr;
    }
    const int yes = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    if (!bindHost.empty() && ::inet_pton(AF_INET, bindHost.c_str(), &address.sin_addr) != 1) {
        ::close(fd);
        error = "\"" + bindHost + "\" is no IPv4 address";
        return nullptr;
    }
    socklen_t length = sizeof address;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(fd);
        error = "the local network's discovery port " + std::to_string(port) + " is taken";
        return nullptr;
    }
    return std::unique_ptr<LanBeacon>(new LanBeacon(fd, ntohs(address.sin_port)));
}

LanBeacon::~LanBeacon() {
    ::close(fd_);
}

void LanBeacon::setAnswer(lan::Answer answer) {
    answer_ = std::move(answer);
}

bool LanBeacon::allowed(uint64_t sender, uint64_t nowMs) {
    // The windows are fixed, not sliding: the count restarts on the first call 1000 ms or more
    // after the window began.
    if (nowMs - windowStartMs_ >= 1000) {
        windowStartMs_ = nowMs;
        windowAnswers_ = 0;
    }
    if (windowAnswers_ >= kAnswersPerSecond) {
        return false;
    }
    const auto it = lastAnswerMs_.find(sender);
    if (it != lastAnswerMs_.end() && nowMs - it->second < kPerSenderMs) {
        return false;
    }
    // Clearing every entry at the limit keeps the map at 256 senders at most; a sender forgotten
    // this way may get a second answer within 200 ms.
    if (lastAnswerMs_.size() >= kSendersKept) {
        lastAnswerMs_.clear();  // the global limit still holds meanwhile
    }
    lastAnswerMs_[sender] = nowMs;
    ++windowAnswers_;
    return true;
}

bool LanBeacon::neighbour(uint32_t address, uint64_t nowMs) {
    // subnetsRead_ forces the first read, which a clock still below 2000 ms would otherwise skip.
    if (!subnetsRead_ || nowMs - subnetsReadMs_ >= kSubnetsReadMs) {
        subnets_ = localSubnets();
        subnetsReadMs_ = nowMs;
        subnetsRead_ = true;
    }
    return onSubnet(address, subnets_);
}

void LanBeacon::poll(uint64_t nowMs) {
    std::array<uint8_t, 64> buffer{};
    for (int i = 0; i < kReadsPerPoll; ++i) {
        sockaddr_in from{};
        socklen_t length = sizeof from;
        // With MSG_TRUNC the result is the datagram's full length, so one larger than the 64-byte
        // buffer shows as a size over 64 and is dropped undecoded.
        const ssize_t got = ::recvfrom(fd_, buffer.data(), buffer.size(), MSG_TRUNC,
                                       reinterpret_cast<sockaddr*>(&from), &length);
        if (got < 0) {
            return;  // nothing more now
        }
        std::string error;
        const auto size = static_cast<std::size_t>(got);
        const std::optional<lan::Probe> probe =
            size <= buffer.size() ? lan::decodeProbe({buffer.data(), size}, error) : std::nullopt;
        // The address is shifted 16 bits left with the port below it, so two sockets on one
        // machine count as two senders.
        const uint64_t sender =
            (static_cast<uint64_t>(ntohl(from.sin_addr.s_addr)) << 16) | ntohs(from.sin_port);
        // The subnet test comes before allowed(), so datagrams from strangers never use up the
        // answer budget. While the answer's gamePort is 0, as before any setAnswer, nothing is
        // answered.
        if (!probe || answer_.gamePort == 0 || !neighbour(ntohl(from.sin_addr.s_addr), nowMs) ||
            !allowed(sender, nowMs)) {
            ++ignored_;
            continue;
        }
        lan::Answer answer = answer_;
        answer.nonce = probe->nonce;
        const std::vector<uint8_t> bytes = lan::encode(answer);
        ::sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&from),
                 length);
        // Counts each sendto made, whatever it returned.
        ++answered_;
    }
}

}  // namespace net
