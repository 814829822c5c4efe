// The match server's command line.
#pragma once

#include <cstdint>
#include <string>

#include "engine/net/RendezvousWire.h"
#include "server/ServerLimits.h"
#include "server/UdpServer.h"

namespace server {

struct ServerOptions {
    std::string bind;  // IPv4 address to listen on; empty: every interface
    uint16_t port = net::wire::kDefaultServerPort;  // 0: a free one (the log says which)
    ServerLimits limits;
    RunOptions run;
    bool help = false;
    bool version = false;
};

// Reads the arguments after the program's name; false (and a reason) for a bad command line.
bool parseServerOptions(int argc, const char* const* argv, ServerOptions& options,
                        std::string& error);
// The text --help prints.
std::string serverUsage();

}  // namespace server
