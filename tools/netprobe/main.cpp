// corvana-netprobe: one side of a match found through a match server, without the game.
//
//   corvana-netprobe host SERVER[:PORT] [SECONDS]
//   corvana-netprobe join SERVER[:PORT] CODE [SECONDS]
//   corvana-netprobe lan [SECONDS [PICK]]
//
// Prints, one line each as it happens: "code ABC-DEF" (host), "path direct|local
// network|relay after N ms", "connected after N ms", then "received N" every second while
// both send a small message every 40 ms (about the game's rate), and "done" when SECONDS
// (10 unless told) are over. "failed: WHY" ends with exit code 2, "lost" (the connection
// gone, or three seconds without a message, as the game rules) with 3.
//
// "lan" looks for games on the local network for SECONDS (2 unless told), printing "found
// NAME at ADDRESS:PORT" for each as it answers; with PICK it then connects to the PICK-th
// found and prints "connected to NAME", or "failed: WHY" (exit code 2).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/net/EnetTransport.h"
#include "engine/net/LanSearch.h"
#include "engine/net/Rendezvous.h"

namespace {

uint64_t wallMs() {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

void say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

int usage() {
    std::fprintf(stderr,
                 "usage: corvana-netprobe host SERVER[:PORT] [SECONDS]\n"
                 "       corvana-netprobe join SERVER[:PORT] CODE [SECONDS]\n"
                 "       corvana-netprobe lan [SECONDS [PICK]]\n");
    return 2;
}

int lan(uint64_t seconds, std::size_t pick) {
    std::string error;
    std::unique_ptr<net::LanSearch> search =
        net::LanSearch::open(net::LanSearch::defaultTargets(), error);
    if (!search) {
        say("failed: " + error);
        return 2;
    }
    std::vector<net::LanSearch::Host> found;
    const uint64_t end = wallMs() + seconds * 1000;
    while (wallMs() < end) {
        search->poll(wallMs());
        for (const net::LanSearch::Host& host : search->hosts(wallMs())) {
            if (std::none_of(found.begin(), found.end(), [&host](const net::LanSearch::Host& h) {
                    return h.game == host.game;
                })) {
                say("found " + host.name + " at " + net::toString(host.game));
                found.push_back(host);
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (pick == 0) {
        return 0;
    }
    if (pick > found.size()) {
        say("failed: no game number " + std::to_string(pick));
        return 2;
    }
    const net::LanSearch::Host& chosen = found[pick - 1];
    std::unique_ptr<net::EnetTransport> transport = net::EnetTransport::unconnected(error);
    if (!transport || !transport->connect(chosen.game)) {
        say("failed: the connection could not be started");
        return 2;
    }
    const uint64_t giveUp = wallMs() + 5000;
    while (wallMs() < giveUp) {
        while (std::optional<net::TransportEvent> event = transport->receive()) {
            if (event->kind == net::TransportEvent::Kind::Connected) {
                say("connected to " + chosen.name + " at " + net::toString(chosen.game));
                transport->disconnect();
                return 0;
            }
            if (event->kind == net::TransportEvent::Kind::Lost) {
                say("failed: the game did not answer");
                return 2;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    say("failed: no connection after 5 s");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || (argc < 3 && std::string(argv[1]) != "lan")) {
        return usage();
    }
    if (std::string(argv[1]) == "lan") {
        return lan(argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 2,
                   argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 0);
    }
    const std::string role = argv[1];
    const bool hosting = role == "host";
    if (!hosting && (role != "join" || argc < 4)) {
        return usage();
    }
    std::string error;
    const std::optional<net::Address> address = net::chooseMatchServer(argv[2], error);
    const std::optional<net::Endpoint> server =
        address ? net::resolve(*address, error) : std::nullopt;
    if (!server) {
        say("failed: " + error);
        return 2;
    }
    std::optional<net::MatchCode> code;
    if (!hosting) {
        code = net::parseCode(argv[3]);
        if (!code) {
            say(std::string("failed: \"") + argv[3] + "\" is not a match code");
            return 2;
        }
    }
    const int secondsArg = hosting ? 3 : 4;
    const uint64_t seconds = argc > secondsArg ? std::strtoull(argv[secondsArg], nullptr, 10) : 10;

    std::unique_ptr<net::EnetTransport> transport =
        hosting ? net::EnetTransport::host(0, error) : net::EnetTransport::unconnected(error);
    if (!transport) {
        say("failed: " + error);
        return 2;
    }
    const uint64_t start = wallMs();
    std::unique_ptr<net::Rendezvous> rendezvous =
        hosting ? net::Rendezvous::host(*transport, *server, wallMs)
                : net::Rendezvous::join(*transport, *server, *code, wallMs);

    bool saidCode = false, saidPath = false, connected = false;
    uint64_t received = 0, lastSend = 0, lastReport = 0, lastHeard = 0, end = 0;
    // Bounded: the rendezvous gives up within seconds, and the match runs SECONDS.
    while (end == 0 || wallMs() < end) {
        rendezvous->poll();
        const uint64_t now = wallMs();
        if (rendezvous->stage() == net::Rendezvous::Stage::Failed) {
            say("failed: " + rendezvous->error());
            return 2;
        }
        if (hosting && !saidCode && rendezvous->stage() == net::Rendezvous::Stage::Waiting) {
            say("code " + rendezvous->code());
            saidCode = true;
        }
        if (!saidPath && rendezvous->connectable()) {
            say("path " + std::string(net::pathName(rendezvous->stage())) + " after " +
                std::to_string(now - start) + " ms");
            saidPath = true;
            if (!hosting && !transport->connect(rendezvous->peer())) {
                say("failed: the connection could not be started");
                return 2;
            }
        }
        while (std::optional<net::TransportEvent> event = transport->receive()) {
            switch (event->kind) {
                case net::TransportEvent::Kind::Connected:
                    say("connected after " + std::to_string(now - start) + " ms");
                    connected = true;
                    lastHeard = now;
                    end = now + seconds * 1000;
                    lastReport = now;
                    break;
                case net::TransportEvent::Kind::Packet:
                    ++received;
                    lastHeard = now;
                    break;
                case net::TransportEvent::Kind::Lost:
                    say("lost after " + std::to_string(received) + " messages");
                    return 3;
            }
        }
        if (connected && now - lastSend >= 40) {
            // Reliable, as the game's inputs are: ENet notices a peer gone only by what it
            // does not acknowledge.
            const std::vector<uint8_t> message(100, static_cast<uint8_t>(received));
            transport->send(message);
            transport->flush();
            lastSend = now;
        }
        if (connected && now - lastHeard >= 3000) {
            // The game's own rule for a silent peer.
            say("lost after " + std::to_string(received) + " messages (silent)");
            return 3;
        }
        if (connected && now - lastReport >= 1000) {
            say("received " + std::to_string(received));
            lastReport = now;
        }
        if (!connected && now - start > 30000) {
            say("failed: no connection after 30 s");
            return 2;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    say("received " + std::to_string(received));
    say("done");
    // Gone without a goodbye: the other side, whose own time ends a moment later, would
    // otherwise report a lost connection first.
    std::_Exit(0);
}
