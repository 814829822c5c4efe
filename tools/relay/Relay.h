// A UDP relay on loopback: datagrams from the first program that sends to it go on to the
// target, the target's answers go back to that program, each way through the same seeded
// mischief (delay, jitter, loss, reordering, copies). Runs for a bounded time. It serves one
// program: datagrams from any other are counted and dropped, which is all a test of one
// match needs.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace relay {

struct Options {
    uint16_t listenPort = 0;               // on 127.0.0.1; 0 takes a free one
    std::string targetHost = "127.0.0.1";  // IPv4, dotted
    uint16_t targetPort = 0;
    uint32_t delayMs = 0;    // each way
    uint32_t jitterMs = 0;   // added at random, 0..jitterMs
    double loss = 0.0;       // share of datagrams dropped, 0..1
    double reorder = 0.0;    // share held back so that later ones overtake them
    double duplicate = 0.0;  // share sent twice
    uint32_t seed = 1;
    uint32_t seconds = 60;          // run time
    uint32_t blackoutSeconds = 10;  // how long a blackout started by SIGUSR1 lasts
    bool help = false;              // --help: print usage() and do nothing else
};

struct Counts {
    uint64_t received = 0;
    uint64_t forwarded = 0;  // copies included
    uint64_t dropped = 0;
    uint64_t duplicated = 0;
    uint64_t reordered = 0;
    uint64_t strangers = 0;   // datagrams from a program other than the one served
    uint64_t blackedOut = 0;  // dropped because a blackout was on (also in dropped)
};

class Relay {
public:
    // Opens the sockets; nothing (and a reason) when it cannot.
    static std::unique_ptr<Relay> open(const Options& options, std::string& error);
    ~Relay();
    Relay(const Relay&) = delete;
    Relay& operator=(const Relay&) = delete;

    uint16_t port() const;  // where it listens
    // Forwards until the run time is over or stop() is called.
    void run();
    void stop() { stopping_ = true; }
    // Drops everything in both directions, queued datagrams included, for the next `ms`
    // milliseconds, as a cut cable would; then passes again. Safe from a signal handler.
    void blackOut(uint32_t ms);
    Counts counts() const;

    struct Impl;

private:
    explicit Relay(std::unique_ptr<Impl> impl);
    // Starts a blackout asked for since the last call; whether one is on at `now`.
    bool blackedOutAt(uint64_t now);
    std::unique_ptr<Impl> impl_;
    // Stored to from a signal handler, so it must never take a lock.
    static_assert(std::atomic<bool>::is_always_lock_free);
    std::atomic<bool> stopping_{false};
    static_assert(std::atomic<uint64_t>::is_always_lock_free);
    std::atomic<uint64_t> blackoutMs_{0};  // asked for, not yet begun
    uint64_t blackoutEnd_ = 0;             // steady milliseconds; the run loop's own
};

// Reads the command line; false (and a reason) for a bad one.
bool parseOptions(int argc, char** argv, Options& options, std::string& error);

// The text --help prints.
const char* usage();

}  // namespace relay
