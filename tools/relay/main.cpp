// corvana-relay: a bad link between two programs on one machine, for trying network matches.
//
//   corvana-relay --listen 28462 --to 127.0.0.1:28461 --delay 50 --loss 2 [--jitter MS]
//                 [--reorder PERCENT] [--duplicate PERCENT] [--seed N] [--seconds N]
//
// The joiner connects to the relay's port instead of the host's. Loss, reordering and copies
// are whole percentages; the run ends after --seconds (60 unless told).
#include <cstdio>

#include "tools/relay/Relay.h"

int main(int argc, char** argv) {
    relay::Options options;
    std::string error;
    if (!relay::parseOptions(argc, argv, options, error)) {
        std::fprintf(stderr, "corvana-relay: %s\n", error.c_str());
        return 2;
    }
    auto running = relay::Relay::open(options, error);
    if (!running) {
        std::fprintf(stderr, "corvana-relay: %s\n", error.c_str());
        return 1;
    }
    std::printf("corvana-relay: 127.0.0.1:%u -> %s:%u\n", running->port(),
                options.targetHost.c_str(), options.targetPort);
    std::fflush(stdout);
    running->run();
    const relay::Counts c = running->counts();
    std::printf(
        "corvana-relay: %llu received, %llu forwarded, %llu dropped, %llu copied, %llu held back\n",
        static_cast<unsigned long long>(c.received), static_cast<unsigned long long>(c.forwarded),
        static_cast<unsigned long long>(c.dropped), static_cast<unsigned long long>(c.duplicated),
        static_cast<unsigned long long>(c.reordered));
    return 0;
}
