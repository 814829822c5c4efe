/*
 * Converts between Endpoint's host-order IPv4 value and the socket API's network order. It formats
 * endpoints, resolves host names to the first IPv4 result, and asks the kernel which local address
 * a route to a target would use.
 */
#include "engine/net/Endpoint.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "engine/net/EnetTransport.h"

namespace net {

std::string toString(const Endpoint& endpoint) {
    return std::to_string(endpoint.ip >> 24) + "." + std::to_string((endpoint.ip >> 16) & 0xFF) +
           "." + std::to_string((endpoint.ip >> 8) & 0xFF) + "." +
           std::to_string(endpoint.ip & 0xFF) + ":" + std::to_string(endpoint.port);
}

std::optional<Endpoint> resolve(const Address& address, std::string& error) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    // With no service name given, only the address comes from the lookup; the port is taken
    // unchanged from `address`.
    if (getaddrinfo(address.host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) {
        error = "the host \"" + address.host + "\" is not known";
        return std::nullopt;
    }
    sockaddr_in in{};
    // Only the first result is used; AF_INET in the hints makes it a sockaddr_in.
    std::memcpy(&in, found->ai_addr, sizeof in);
    freeaddrinfo(found);
    return Endpoint{ntohl(in.sin_addr.s_addr), address.port};
}

std::optional<uint32_t> localAddressToward(const Endpoint& target) {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return std::nullopt;
    }
    // Connecting a datagram socket sends nothing; it only asks the kernel for the route.
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(target.ip);
    to.sin_port = htons(target.port);
    sockaddr_in local{};
    socklen_t length = sizeof local;
    std::optional<uint32_t> result;
    if (connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) == 0) {
        result = ntohl(local.sin_addr.s_addr);
    }
    // The socket is closed on every path past its creation, including a failed connect.
    close(fd);
    return result;
}

}  // namespace net
