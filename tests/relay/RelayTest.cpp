// The UDP relay between a "client" and a "server" socket on loopback: it delays, drops,
// copies and reorders as told, the same way for the same seed, and nothing else.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tools/relay/Relay.h"

namespace {

// Steady-clock milliseconds. The stamps only compare within one process, and here both ends of
// every datagram live in it.
uint64_t nowMs() {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

// A UDP socket on loopback with port 0 in its address, so the kernel picks a free port, which
// port() reads back.
struct Socket {
    Socket() {
        fd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local), 0);
    }
    ~Socket() { close(fd); }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    uint16_t port() const {
        sockaddr_in local{};
        socklen_t length = sizeof local;
        getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length);
        return ntohs(local.sin_port);
    }
    // Each datagram is 12 bytes: the 4-byte index, then the 8-byte send time, both in host byte
    // order. That works because sender and receiver share this process.
    void sendTo(uint16_t port, uint32_t index) const {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const uint64_t stamp = nowMs();
        uint8_t bytes[12];
        std::memcpy(bytes, &index, 4);
        std::memcpy(bytes + 4, &stamp, 8);
        sendto(fd, bytes, sizeof bytes, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    }
    // One received datagram, with its index and its time since it was sent.
    struct Arrival {
        uint32_t index;
        uint64_t latencyMs;
    };
    // Everything that arrives until nothing has for quietMs.
    std::vector<Arrival> drain(int quietMs) const {
        std::vector<Arrival> arrivals;
        pollfd p{fd, POLLIN, 0};
        // poll returning 0 after quietMs of silence ends the loop, and so does an error (-1).
        while (poll(&p, 1, quietMs) > 0) {
            uint8_t bytes[12];
            // A datagram of any other length is skipped and not recorded.
            if (recv(fd, bytes, sizeof bytes, 0) != sizeof bytes) {
                continue;
            }
            Arrival a{};
            uint64_t stamp = 0;
            std::memcpy(&a.index, bytes, 4);
            std::memcpy(&stamp, bytes + 4, 8);
            // The stamp was taken before the datagram entered the relay, so this latency includes
            // the relay's delay.
            a.latencyMs = nowMs() - stamp;
            arrivals.push_back(a);
        }
        return arrivals;
    }
    int fd = -1;
};

// What the server received, and the relay's own counts, taken after it stopped.
struct Relayed {
    std::vector<Socket::Arrival> atServer;
    relay::Counts counts;
};

// Sends `count` numbered datagrams from a client through a relay to a server, 1 ms apart.
Relayed through(relay::Options options, uint32_t count) {
    Socket server;
    Socket client;
    options.targetPort = server.port();
    options.seconds = 20;
    std::string error;
    // If open fails, the error text is reported and an empty Relayed is returned, so the caller's
    // size checks fail.
    auto relayed = relay::Relay::open(options, error);
    EXPECT_TRUE(relayed) << error;
    if (!relayed) {
        return {};
    }
    // run() blocks on the worker thread until stop() is called below.
    std::thread worker([&] { relayed->run(); });
    Relayed run;
    // The server reads while the client sends, so that no socket buffer overflows.
    std::thread reader([&] {
        // The quiet window is delay plus jitter plus 300 ms, so a datagram still held by the relay
        // isn't mistaken for the end. With delayMs 60 and no jitter, it waits 360 ms.
        run.atServer = server.drain(static_cast<int>(options.delayMs + options.jitterMs) + 300);
    });
    for (uint32_t i = 0; i < count; ++i) {
        // Sent to the relay's port, never straight to the server.
        client.sendTo(relayed->port(), i);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The order matters: the reader finishes first so every delivery is in, then the relay stops,
    // and counts are read only after the worker has joined, so they are final.
    reader.join();
    relayed->stop();
    worker.join();
    run.counts = relayed->counts();
    return run;
}

TEST(Relay, DelaysEveryDatagramByWhatItIsTold) {
    relay::Options options;
    options.delayMs = 60;
    const Relayed run = through(options, 30);
    ASSERT_EQ(run.atServer.size(), 30u);
    for (const auto& a : run.atServer) {
        EXPECT_GE(a.latencyMs, 60u) << "datagram " << a.index;
    }
    EXPECT_EQ(run.counts.dropped, 0u);
}

TEST(Relay, DropsCopiesAndReordersAsToldAndTheSameForTheSameSeed) {
    const struct {
        const char* name;
        double loss, duplicate, reorder;
    } cases[] = {
        {"loss", 0.3, 0.0, 0.0},
        {"copies", 0.0, 1.0, 0.0},
        {"reordering", 0.0, 0.0, 0.25},
    };
    constexpr uint32_t kCount = 200;
    for (const auto& c : cases) {
        relay::Options options;
        options.loss = c.loss;
        options.duplicate = c.duplicate;
        options.reorder = c.reorder;
        options.delayMs = 5;
        // A fixed seed, so that the second run below draws the same random choices.
        options.seed = 99;
        const Relayed run = through(options, kCount);
        const std::size_t arrived = run.atServer.size();
        // Loopback loses nothing by itself, so every datagram the relay forwarded must have
        // arrived.
        EXPECT_EQ(arrived, run.counts.forwarded) << c.name;
        EXPECT_EQ(run.counts.received, kCount) << c.name;
        // Order is judged on each datagram's first arrival: a copy follows its original by a
        // millisecond, and on a busy machine the next datagram may come in between.
        std::size_t overtaken = 0;
        std::set<uint32_t> seen;
        uint32_t last = 0;
        for (const auto& a : run.atServer) {
            // insert returns false for an index already seen, which skips each copy.
            if (!seen.insert(a.index).second) {
                continue;
            }
            // A first arrival counts as overtaken when its index is below the previous first
            // arrival. For 0, 2, 1, only the 1 counts. The size check skips the very first
            // arrival, while last still holds its starting 0.
            overtaken += seen.size() > 1 && a.index < last ? 1 : 0;
            last = a.index;
        }
        if (c.loss > 0) {
            EXPECT_EQ(arrived + run.counts.dropped, kCount) << c.name;
            // With loss 0.3 of 200, about 60 drop; the bounds are strictly between 40 and 80.
            EXPECT_GT(run.counts.dropped, kCount / 5) << c.name;
            EXPECT_LT(run.counts.dropped, kCount * 2 / 5) << c.name;
            // The same seed drops the same datagrams.
            const Relayed again = through(options, kCount);
            EXPECT_EQ(again.counts.dropped, run.counts.dropped) << c.name;
        } else if (c.duplicate > 0) {
            // duplicate 1.0 copies every datagram, so 400 arrive.
            EXPECT_EQ(arrived, 2 * kCount) << c.name;
        } else {
            EXPECT_EQ(arrived, kCount) << c.name;
            EXPECT_GT(run.counts.reordered, 0u) << c.name;
            EXPECT_GT(overtaken, 0u) << c.name;
        }
        // The loss and copy cases must not reorder at all.
        if (c.reorder == 0) {
            EXPECT_EQ(overtaken, 0u) << c.name;
        }
    }
}

// The server replies to the address its datagram came from, which is the relay. The relay must
// pass the reply back to the client that first called.
TEST(Relay, AnswersFromTheTargetGoBackToTheCaller) {
    Socket server;
    Socket client;
    relay::Options options;
    options.targetPort = server.port();
    options.delayMs = 20;
    options.seconds = 10;
    std::string error;
    auto relayed = relay::Relay::open(options, error);
    ASSERT_TRUE(relayed) << error;
    std::thread worker([&] { relayed->run(); });
    client.sendTo(relayed->port(), 7);
    sockaddr_in from{};
    socklen_t length = sizeof from;
    uint8_t bytes[12];
    pollfd p{server.fd, POLLIN, 0};
    ASSERT_GT(poll(&p, 1, 2000), 0);
    ASSERT_EQ(
        recvfrom(server.fd, bytes, sizeof bytes, 0, reinterpret_cast<sockaddr*>(&from), &length),
        12);
    server.sendTo(ntohs(from.sin_port), 8);  // answer to where it came from: the relay
    const auto back = client.drain(500);
    relayed->stop();
    worker.join();
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].index, 8u);
    // The stamp is taken when the server answers, so 20 ms or more shows the delay applies on the
    // way back too.
    EXPECT_GE(back[0].latencyMs, 20u);
}

// The first sender becomes the relay's peer. Datagrams from another port are counted as strangers
// and not forwarded.
TEST(Relay, ServesTheFirstCallerAndCountsOthers) {
    Socket server;
    Socket first;
    Socket second;
    relay::Options options;
    options.targetPort = server.port();
    options.seconds = 20;
    std::string error;
    auto relayed = relay::Relay::open(options, error);
    ASSERT_TRUE(relayed) << error;
    std::thread worker([&] { relayed->run(); });
    first.sendTo(relayed->port(), 1);
    EXPECT_EQ(server.drain(300).size(), 1u);
    second.sendTo(relayed->port(), 2);
    second.sendTo(relayed->port(), 3);
    const auto atServer = server.drain(300);
    relayed->stop();
    worker.join();
    EXPECT_TRUE(atServer.empty());
    EXPECT_EQ(relayed->counts().strangers, 2u);
}

// Timeline with a 300 ms delay: datagram 2 is still held when the 800 ms blackout starts, and 3 is
// sent during it, so neither reaches the server. After 400 + 450 ms the blackout is over, and 4
// arrives about 300 ms later, inside the 500 ms drain.
TEST(Relay, ABlackoutDropsEverythingForItsLengthThenPasses) {
    Socket server;
    Socket client;
    relay::Options options;
    options.targetPort = server.port();
    options.delayMs = 300;
    options.seconds = 20;
    std::string error;
    auto relayed = relay::Relay::open(options, error);
    ASSERT_TRUE(relayed) << error;
    std::thread worker([&] { relayed->run(); });
    client.sendTo(relayed->port(), 1);
    EXPECT_EQ(server.drain(500).size(), 1u);
    client.sendTo(relayed->port(), 2);  // still on its way when the link goes
    relayed->blackOut(800);
    client.sendTo(relayed->port(), 3);
    EXPECT_TRUE(server.drain(400).empty());
    // The blackout was asked for before the 400 ms drained: wait it out, then pass.
    std::this_thread::sleep_for(std::chrono::milliseconds(450));
    client.sendTo(relayed->port(), 4);
    const auto after = server.drain(500);
    relayed->stop();
    worker.join();
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0].index, 4u);
    // The 2 are datagram 2, lost in flight, and datagram 3, sent into the blackout.
    EXPECT_EQ(relayed->counts().blackedOut, 2u);
}

// The real program, its output read through a pipe.
struct RelayProgram {
    // The child's stdout goes to the pipe's write end, and the child closes the read end. The
    // program path is put in as argv[0].
    explicit RelayProgram(std::vector<std::string> arguments) {
        int fds[2];
        EXPECT_EQ(pipe(fds), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        arguments.insert(arguments.begin(), CORVANA_RELAY_PROGRAM);
        std::vector<char*> argv;
        for (std::string& a : arguments) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        EXPECT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        // The parent must close its copy of the write end, or POLLHUP would never come when the
        // child exits.
        close(fds[1]);
        out = fds[0];
    }
    // pid is -1 once exitStatus has reaped the child; otherwise the child is killed and reaped
    // here.
    ~RelayProgram() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        close(out);
    }
    RelayProgram(const RelayProgram&) = delete;
    RelayProgram& operator=(const RelayProgram&) = delete;

    // What it printed until `marker` shows or 10 s pass.
    std::string readUntil(const std::string& marker) {
        const uint64_t end = nowMs() + 10000;
        pollfd p{out, POLLIN, 0};
        // The loop stops on the marker, the 10 s deadline, a poll error, or a hangup with nothing
        // left. The 100 ms poll timeout keeps the deadline checked while the program is silent.
        while (text.find(marker) == std::string::npos && nowMs() < end && poll(&p, 1, 100) >= 0) {
            char bytes[512];
            const ssize_t n =
                (p.revents & (POLLIN | POLLHUP)) != 0 ? read(out, bytes, sizeof bytes) : 0;
            if (n > 0) {
                text.append(bytes, static_cast<std::size_t>(n));
            } else if (n == 0 && (p.revents & POLLHUP) != 0) {
                break;
            }
        }
        return text;
    }
    int exitStatus() {
        int status = 0;
        waitpid(pid, &status, 0);
        pid = -1;
        // Shell-style status: the exit code, or 128 plus the signal that ended the child.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    pid_t pid = -1;
    int out = -1;
    std::string text;
};

TEST(Relay, HelpSaysItServesOneProgram) {
    RelayProgram help({"--help"});
    EXPECT_NE(help.readUntil("either way").find("serves the first program"), std::string::npos)
        << help.text;
    EXPECT_EQ(help.exitStatus(), 0);
}

// For each signal, the test waits for the " -> " line that shows the relay is running, then
// expects its counts (nothing was sent, so 0 received) and exit status 0.
TEST(Relay, PrintsItsCountsWhenStoppedBySignal) {
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        RelayProgram running({"--to", "127.0.0.1:9", "--seconds", "60"});
        ASSERT_NE(running.readUntil(" -> ").find(" -> "), std::string::npos) << running.text;
        kill(running.pid, signal);
        EXPECT_NE(running.readUntil("ignored").find("0 received"), std::string::npos)
            << running.text;
        EXPECT_EQ(running.exitStatus(), 0) << "signal " << signal;
    }
}

TEST(Relay, CommandLineIsReadOrRefused) {
    const char* good[] = {"relay",  "--to", "127.0.0.1:4000", "--delay", "50", "--loss", "2",
                          "--seed", "5",    "--listen",       "4001"};
    relay::Options options;
    std::string error;
    ASSERT_TRUE(relay::parseOptions(11, const_cast<char**>(good), options, error)) << error;
    EXPECT_EQ(options.targetPort, 4000);
    EXPECT_EQ(options.delayMs, 50u);
    // --loss is read as a percentage: 2 becomes 0.02, and 101 is refused below.
    EXPECT_DOUBLE_EQ(options.loss, 0.02);
    EXPECT_EQ(options.listenPort, 4001);
    const char* bad[][3] = {{"relay", "--loss", "101"},
                            {"relay", "--delay", "soon"},
                            {"relay", "--colour", "red"},
                            {"relay", "--to", "nowhere"}};
    for (const auto& args : bad) {
        relay::Options o;
        EXPECT_FALSE(relay::parseOptions(3, const_cast<char**>(args), o, error)) << args[1];
    }
    relay::Options noTarget;
    // With argc 1 only the program name is read, so there is no --to and parsing fails.
    EXPECT_FALSE(relay::parseOptions(1, const_cast<char**>(good), noTarget, error));
    const char* longBlackout[] = {"relay", "--blackout", "100000"};
    relay::Options o;
    EXPECT_FALSE(relay::parseOptions(3, const_cast<char**>(longBlackout), o, error));
    const char* help[] = {"relay", "--help"};
    relay::Options helped;
    // --help parses without a target and sets help.
    EXPECT_TRUE(relay::parseOptions(2, const_cast<char**>(help), helped, error));
    EXPECT_TRUE(helped.help);
}

}  // namespace
