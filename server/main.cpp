// corvana-server: the match server. See serverUsage() and the manual page corvana-server(8).
#include <csignal>
#include <cstdio>
#include <iostream>
#include <string_view>

#include "server/ServerOptions.h"
#include "server/UdpServer.h"

namespace {

// The signal handlers' only business: set a flag the loop reads within a tenth of a second.
std::atomic<bool> statsWanted{false};
std::atomic<server::UdpServer*> running{nullptr};

extern "C" void onStop(int /*signal*/) {
    if (server::UdpServer* s = running.load()) {
        s->stop();
    }
}

extern "C" void onStats(int /*signal*/) {
    statsWanted = true;
}

void logLine(std::string_view line) {
    // One event per line, unbuffered: systemd's journal stamps each as it comes.
    std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
}

}  // namespace

int main(int argc, char** argv) {
    server::ServerOptions options;
    std::string error;
    if (!server::parseServerOptions(argc - 1, argv + 1, options, error)) {
        std::cerr << "corvana-server: " << error << "\n(try --help)\n";
        return 2;
    }
    if (options.help) {
        std::cout << server::serverUsage();
        return 0;
    }
    if (options.version) {
        std::cout << "corvana-server " << CORVANA_VERSION << "\n";
        return 0;
    }
    auto udp = server::UdpServer::open(options.bind, options.port, options.limits, logLine, error);
    if (!udp) {
        std::cerr << "corvana-server: " << error << "\n";
        return 1;
    }
    running = udp.get();
    struct sigaction action {};
    action.sa_handler = onStop;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    action.sa_handler = onStats;
    sigaction(SIGUSR1, &action, nullptr);
    logLine("corvana-server " CORVANA_VERSION " listening on UDP port " +
            std::to_string(udp->port()));
    udp->run(options.run, &statsWanted);
    logLine(udp->rooms().countersLine());
    logLine("stopped");
    running = nullptr;
    return 0;
}
