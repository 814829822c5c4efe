/*
 * Reads the system's interface list with getifaddrs for two uses: text addresses a friend can
 * type, and network and mask pairs in host order that onSubnet tests an address against. Each call
 * reads the list anew and frees it; a failed read gives an empty result.
 */
#include "engine/net/LocalAddresses.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <algorithm>

namespace net {

std::vector<std::string> localAddresses() {
    std::vector<std::string> found;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) {
        return found;
    }
    for (const ifaddrs* at = list; at != nullptr; at = at->ifa_next) {
        // Loopback is left out only here; localSubnets keeps it.
        if (at->ifa_addr == nullptr || at->ifa_addr->sa_family != AF_INET ||
            (at->ifa_flags & IFF_UP) == 0 || (at->ifa_flags & IFF_LOOPBACK) != 0) {
            continue;
        }
        sockaddr_in in{};
        std::copy_n(reinterpret_cast<const unsigned char*>(at->ifa_addr), sizeof in,
                    reinterpret_cast<unsigned char*>(&in));
        char text[INET_ADDRSTRLEN] = {};
        if (inet_ntop(AF_INET, &in.sin_addr, text, sizeof text) != nullptr &&
            std::find(found.begin(), found.end(), text) == found.end()) {
            found.emplace_back(text);
        }
    }
    freeifaddrs(list);
    return found;
}

namespace {
// Copies the bytes into a sockaddr_in before reading the address, and returns that address in host
// byte order.
uint32_t hostOrder(const sockaddr* address) {
    sockaddr_in in{};
    std::copy_n(reinterpret_cast<const unsigned char*>(address), sizeof in,
                reinterpret_cast<unsigned char*>(&in));
    return ntohl(in.sin_addr.s_addr);
}
}  // namespace

std::vector<Subnet> localSubnets() {
    std::vector<Subnet> found;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) {
        return found;
    }
    for (const ifaddrs* at = list; at != nullptr; at = at->ifa_next) {
        if (at->ifa_addr == nullptr || at->ifa_addr->sa_family != AF_INET ||
            at->ifa_netmask == nullptr || (at->ifa_flags & IFF_UP) == 0) {
            continue;
        }
        const uint32_t mask = hostOrder(at->ifa_netmask);
        found.push_back({hostOrder(at->ifa_addr) & mask, mask});
    }
    freeifaddrs(list);
    return found;
}

// False for an empty list.
bool onSubnet(uint32_t address, const std::vector<Subnet>& subnets) {
    return std::any_of(subnets.begin(), subnets.end(), [&](const Subnet& subnet) {
        return (address & subnet.mask) == subnet.network;
    });
}

}  // namespace net
