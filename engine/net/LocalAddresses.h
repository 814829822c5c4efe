// The addresses a friend on the same network can type to reach this machine: the IPv4
// addresses of its network interfaces that are up, loopback left out.
#pragma once

#include <string>
#include <vector>

namespace net {

// "a.b.c.d" each, in the order the system lists its interfaces; empty when none is up.
std::vector<std::string> localAddresses();

}  // namespace net
