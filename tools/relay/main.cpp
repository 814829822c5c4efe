// corvana-relay: a bad link between two programs on one machine, for trying network matches.
//
//   corvana-relay --listen 28462 --to 127.0.0.1:28461 --delay 50 --loss 2 [--jitter MS]
//                 [--reorder PERCENT] [--duplicate PERCENT] [--seed N] [--seconds N]
//
// The joiner connects to the relay's port instead of the host's. Loss, reordering and copies
// are whole percentages; SIGUSR1 cuts the link for --blackout seconds; the run ends after
// --seconds (60 unless told) or on a signal.
#include <csignal>
#include <cstdio>

#include "tools/relay/Relay.h"

namespace {

// The relay the signal handlers act on; stop and blackOut only store to lock-free atomics.
relay::Relay* running = nullptr;
uint32_t blackoutMs = 0;

void stopOnSignal(int /*signal*/) {
    if (running != nullptr) {
        running->stop();
    }
}

void blackOutOnSignal(int /*signal*/) {
    if (running != nullptr) {
        running->blackOut(blackoutMs);
    }
}

}  // namespace

int main(int argc, char** argv) {
    relay::Options options;
    std::string error;
    if (!relay::parseOptions(argc, argv, options, error)) {
        std::fprintf(stderr, "corvana-relay: %s (--help says more)\n", error.c_str());
        return 2;
    }
    if (options.help) {
        std::fputs(relay::usage(), stdout);
        return 0;
    }
    auto relayed = relay::Relay::open(options, error);
    if (!relayed) {
        std::fprintf(stderr, "corvana-relay: %s\n", error.c_str());
        return 1;
    }
    running = relayed.get();
    blackoutMs = options.blackoutSeconds * 1000;
    struct sigaction blackout {};
    blackout.sa_handler = blackOutOnSignal;
    sigemptyset(&blackout.sa_mask);
    sigaction(SIGUSR1, &blackout, nullptr);
    struct sigaction action {};
    action.sa_handler = stopOnSignal;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        sigaction(signal, &action, nullptr);
    }
    std::printf("corvana-relay: 127.0.0.1:%u -> %s:%u\n", relayed->port(),
                options.targetHost.c_str(), options.targetPort);
    std::fflush(stdout);
    relayed->run();
    running = nullptr;
    const relay::Counts c = relayed->counts();
    std::printf(
        "corvana-relay: %llu received, %llu forwarded, %llu dropped, %llu copied, %llu held back, "
        "%llu from other programs ignored, %llu lost in blackouts\n",
        static_cast<unsigned long long>(c.received), static_cast<unsigned long long>(c.forwarded),
        static_cast<unsigned long long>(c.dropped), static_cast<unsigned long long>(c.duplicated),
        static_cast<unsigned long long>(c.reordered), static_cast<unsigned long long>(c.strangers),
        static_cast<unsigned long long>(c.blackedOut));
    return 0;
}
