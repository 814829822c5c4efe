/*
 * Reads the server's command line into ServerOptions. Flags stand alone, and every other option
 * takes the next argument as its value. Numbers are checked against a range, and a later option
 * overrides an earlier one. The first failure stops parsing with a message.
 */
#include "server/ServerOptions.h"

#include <charconv>
#include <string_view>

#include "engine/net/RendezvousWire.h"

namespace server {

namespace {

// All of `text` must be a decimal number within [low, high]. "12ab" stops at 'a' and fails the end
// check, a sign or a space fails at once, and overflow reports an error. On failure `out` is left
// as it was.
bool number(std::string_view text, uint64_t low, uint64_t high, uint64_t& out) {
    uint64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || value < low ||
        value > high) {
        return false;
    }
    out = value;
    return true;
}

}  // namespace

// The port's default comes from the wire constant; the limit defaults written here must be kept
// equal to ServerLimits by hand.
std::string serverUsage() {
    return "usage: corvana-server [OPTION]...\n"
           "The match server: players find each other by a match code, connect directly\n"
           "through their routers where they can, and through this server where not.\n"
           "\n"
           "  --port PORT           UDP port to listen on (default " +
           std::to_string(net::wire::kDefaultServerPort) +
           "; 0 takes a free one)\n"
           "  --bind ADDRESS        IPv4 address to listen on (default: every interface)\n"
           "  --max-rooms N         rooms open at once (default 4096)\n"
           "  --max-relays N        matches relayed at once (default 512)\n"
           "  --relay-limit-mb N    megabytes relayed per match, both ways (default 64)\n"
           "  --stats-every SECONDS a counters line this often, 0 for never (default 300);\n"
           "                        SIGUSR1 asks for one at once\n"
           "  --version             print the version and exit\n"
           "  --help                print this and exit\n";
}

bool parseServerOptions(int argc, const char* const* argv, ServerOptions& options,
                        std::string& error) {
    for (int i = 0; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            options.help = true;
            continue;
        }
        if (arg == "--version") {
            options.version = true;
            continue;
        }
        // An option with no word after it cannot be told from an unknown one, so both get this
        // message.
        if (i + 1 >= argc) {
            error = "unknown option or missing value: " + std::string(arg);
            return false;
        }
        const std::string_view value = argv[++i];
        uint64_t n = 0;
        const auto need = [&](uint64_t low, uint64_t high) {
            if (!number(value, low, high, n)) {
                error = std::string(arg) + " takes a number from " + std::to_string(low) + " to " +
                        std::to_string(high) + ", not \"" + std::string(value) + "\"";
                return false;
            }
            return true;
        };
        if (arg == "--port") {
            if (!need(0, 65535)) {
                return false;
            }
            options.port = static_cast<uint16_t>(n);
        } else if (arg == "--bind") {
            // The address is not checked here; UdpServer::open rejects what is not an IPv4
            // address.
            options.bind = value;
        } else if (arg == "--max-rooms") {
            if (!need(1, 1000000)) {
                return false;
            }
            options.limits.maxRooms = static_cast<uint32_t>(n);
        } else if (arg == "--max-relays") {
            // Zero is accepted, and every relay request is then refused as RelayFull.
            if (!need(0, 100000)) {
                return false;
            }
            options.limits.maxRelays = static_cast<uint32_t>(n);
        } else if (arg == "--relay-limit-mb") {
            if (!need(1, 1u << 20)) {
                return false;
            }
            // Megabytes become bytes: 64 gives 67108864, and the top value, 1 << 20, gives 2^40,
            // well within uint64_t.
            options.limits.relayBytesPerMatch = n << 20;
        } else if (arg == "--stats-every") {
            // 0 means never; the most allowed is one day.
            if (!need(0, 86400)) {
                return false;
            }
            options.run.statsEverySeconds = static_cast<uint32_t>(n);
        } else {
            error = "unknown option: " + std::string(arg);
            return false;
        }
    }
    return true;
}

}  // namespace server
