// The addresses a friend on the same network can type to reach this machine: the IPv4
// addresses of its network interfaces that are up, loopback left out. And the networks those
// interfaces are on, which tell a neighbour's datagram from a stranger's.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace net {

// "a.b.c.d" each, in the order the system lists its interfaces; empty when none is up.
std::vector<std::string> localAddresses();

// An IPv4 network: the addresses whose bits under `mask` equal `network` (host byte order).
struct Subnet {
    uint32_t network = 0;
    uint32_t mask = 0;
};

// The networks of every interface that is up, loopback's included.
std::vector<Subnet> localSubnets();

// Whether `address` (host byte order) is on one of `subnets`.
bool onSubnet(uint32_t address, const std::vector<Subnet>& subnets);

}  // namespace net
