// A RoomServer on a virtual clock, with its answers recorded instead of sent.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/net/RendezvousWire.h"
#include "server/RoomServer.h"

namespace servertest {

namespace wire = net::wire;

// One datagram the recorder captured: where it went, its own copy of the bytes, and the via value
// given to send.
struct Sent {
    net::Endpoint to;
    std::vector<uint8_t> bytes;
    uint8_t via = 0;
};

class Recorder final : public server::Outbox {
public:
    // Copies the span into a vector, so each record keeps its bytes after the call returns;
    // entries are appended in the order the server sent them.
    void send(const net::Endpoint& to, std::span<const uint8_t> bytes, uint8_t via) override {
        sent.push_back({to, std::vector<uint8_t>(bytes.begin(), bytes.end()), via});
    }
    std::vector<Sent> sent;
};

class ServerFixture : public ::testing::Test {
protected:
    // Builds the server over the fixture's limits and recorder; every helper below goes through
    // `server`, so each test calls this first. Each draw advances `seed`, so a run gives the same
    // sequence every time, and log lines are kept in `log`.
    void start() {
        server = std::make_unique<server::RoomServer>(
            limits, out,
            [this] {
                // splitmix64: the test's stand-in for the system's randomness.
                uint64_t z = (seed += 0x9E3779B97F4A7C15ull);
                z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
                z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
                return z ^ (z >> 31);
            },
            [this](std::string_view line) { log.emplace_back(line); });
    }

    // What the server sent for one datagram.
    std::vector<Sent> deliver(const net::Endpoint& from, std::span<const uint8_t> bytes,
                              uint8_t via = 0) {
        // Clearing first means the result holds only what this one datagram caused.
        out.sent.clear();
        // The fixture's virtual time goes with every datagram; tests move `now` forward
        // themselves.
        server->receive(from, bytes, now, via);
        return out.sent;
    }
    std::vector<Sent> deliver(const net::Endpoint& from, const wire::Message& message) {
        return deliver(from, wire::encode(message));
    }
    // The one answer to `from`, decoded; nothing when there was none.
    std::optional<wire::Message> ask(const net::Endpoint& from, const wire::Message& message) {
        std::optional<wire::Message> answer;
        // Datagrams to other endpoints, such as the host being told of a pairing, are passed over.
        for (const Sent& s : deliver(from, message)) {
            if (s.to == from) {
                const wire::Decoded decoded = wire::decode(s.bytes);
                // A bad or second answer fails the test, but the loop goes on and the first valid
                // answer is kept.
                EXPECT_NE(decoded.message(), nullptr) << decoded.error;
                EXPECT_FALSE(answer.has_value()) << "two answers";
                if (decoded.message() != nullptr) {
                    answer = *decoded.message();
                }
            }
        }
        return answer;
    }
    template <typename T>
    T expect(const net::Endpoint& from, const wire::Message& message) {
        const std::optional<wire::Message> answer = ask(from, message);
        // A missing or different answer records a failure and yields a default T, so `std::get`
        // never throws and the test goes on.
        if (!answer || !std::holds_alternative<T>(*answer)) {
            ADD_FAILURE() << "not the answer expected";
            return T{};
        }
        return std::get<T>(*answer);
    }
    wire::Refusal refusal(const net::Endpoint& from, const wire::Message& message) {
        return expect<wire::Refused>(from, message).reason;
    }

    uint64_t cookie(const net::Endpoint& from) {
        // `nonce` is bumped before each use, so the first request carries 1001 and no two of a
        // test's requests share one.
        return expect<wire::Cookie>(from, wire::Hello{++nonce}).cookie;
    }
    wire::Registered open(const net::Endpoint& host) {
        // Hello, then Register with the cookie it returned, naming `kLocal` as the host's local
        // endpoint.
        return expect<wire::Registered>(host, wire::Register{cookie(host), ++nonce, kLocal});
    }
    wire::Paired join(const net::Endpoint& joiner, const net::MatchCode& code) {
        // Join and Watch both give `kJoinerLocal` as the local endpoint.
        return expect<wire::Paired>(joiner,
                                    wire::Join{cookie(joiner), ++nonce, code, kJoinerLocal});
    }
    wire::Paired watch(const net::Endpoint& watcher, const net::MatchCode& code) {
        return expect<wire::Paired>(watcher,
                                    wire::Watch{cookie(watcher), ++nonce, code, kJoinerLocal});
    }

    static constexpr net::Endpoint kHost{0xCB007102, 40000};    // 203.0.113.2
    static constexpr net::Endpoint kJoiner{0xCB007103, 50000};  // 203.0.113.3
    static constexpr net::Endpoint kStranger{0xCB007109, 40000};
    static constexpr net::Endpoint kLocal{0x0A000102, 40001};
    static constexpr net::Endpoint kJoinerLocal{0x0A000202, 50001};

    server::ServerLimits limits;
    Recorder out;
    std::unique_ptr<server::RoomServer> server;
    std::vector<std::string> log;
    uint64_t seed = 1;
    uint64_t nonce = 1000;
    // Starts at 1000000; tests add milliseconds to it and pass it to `tick`.
    uint64_t now = 1000000;
};

}  // namespace servertest
