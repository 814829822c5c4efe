// The ENet transport through the relay on loopback, over a link that loses a fifth of its
// datagrams: a match slows down rather than ending, an idle lobby holds, and a link that goes
// dead is given up within the silence limit. Each runs for seconds of real time.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <thread>

#include "engine/net/EnetTransport.h"
#include "engine/net/Lockstep.h"
#include "tools/relay/Relay.h"

namespace {

uint64_t wallMs() {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

// A host and a joiner connected through a relay with `options`' mischief.
class LossyLink : public ::testing::Test {
protected:
    void open(relay::Options options) {
        std::string error;
        host = net::EnetTransport::host(0, error, "127.0.0.1");
        ASSERT_TRUE(host) << error;
        options.targetPort = host->port();
        options.seconds = 60;
        relay_ = relay::Relay::open(options, error);
        ASSERT_TRUE(relay_) << error;
        relayThread_ = std::thread([this] { relay_->run(); });
        joiner = net::EnetTransport::join({"127.0.0.1", relay_->port()}, error);
        ASSERT_TRUE(joiner) << error;
        int up = 0;
        const uint64_t end = wallMs() + 5000;
        while (up < 2 && wallMs() < end) {
            for (net::EnetTransport* t : {host.get(), joiner.get()}) {
                while (auto event = t->receive()) {
                    up += event->kind == net::TransportEvent::Kind::Connected ? 1 : 0;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ASSERT_EQ(up, 2) << "the two ends did not connect through the relay";
    }

    void TearDown() override {
        if (relay_) {
            relay_->stop();
        }
        if (relayThread_.joinable()) {
            relayThread_.join();
        }
    }

    // Reads `t` and says whether it reported the connection lost.
    static bool lost(net::EnetTransport& t) {
        bool gone = false;
        while (auto event = t.receive()) {
            gone = gone || event->kind == net::TransportEvent::Kind::Lost;
        }
        return gone;
    }

    std::unique_ptr<net::EnetTransport> host;
    std::unique_ptr<net::EnetTransport> joiner;
    std::unique_ptr<relay::Relay> relay_;

private:
    std::thread relayThread_;
};

relay::Options lossy(double loss) {
    relay::Options options;
    options.loss = loss;
    options.delayMs = 50;
    options.jitterMs = 20;
    options.reorder = 0.05;
    options.duplicate = 0.05;
    options.seed = 7;
    return options;
}

struct Burst {
    double loss;
    uint32_t blackoutMs;  // everything lost for this long, three seconds into the match
};

class LossyMatch : public LossyLink, public ::testing::WithParamInterface<Burst> {};

TEST_P(LossyMatch, SlowsDownButGoesOn) {
    open(lossy(GetParam().loss));
    if (HasFatalFailure()) {
        return;
    }
    net::LockstepConfig config;
    config.pollMs = 38;
    net::Lockstep left(net::kLeft, *host, wallMs, config);
    net::Lockstep right(net::kRight, *joiner, wallMs, config);
    net::Lockstep* sides[2] = {&left, &right};
    std::mt19937 rng(11);
    uint32_t frames[2] = {0, 0};
    uint64_t states[2] = {0, 0};  // what each side played, folded frame by frame
    uint64_t due[2] = {wallMs(), wallMs()};
    // Long enough for ENet's resend interval of some message to double past a few seconds,
    // which ended the match before: a burst does that to every message on its way.
    const uint64_t start = wallMs();
    const uint64_t end = start + 12000;
    bool cut = GetParam().blackoutMs == 0;
    while (wallMs() < end && !left.ended() && !right.ended()) {
        if (!cut && wallMs() >= start + 3000) {
            cut = true;
            relay_->blackOut(GetParam().blackoutMs);
        }
        for (int i = 0; i < 2; ++i) {
            net::Lockstep& side = *sides[i];
            if (wallMs() < due[i]) {
                side.pump();
                continue;
            }
            if (!side.submitted()) {
                side.submit(static_cast<uint8_t>(rng() & net::kActionMask));
            }
            if (side.advance() == net::Lockstep::Status::Ready) {
                for (const uint8_t key : side.merged()) {
                    states[i] = states[i] * 1099511628211ULL + key;
                }
                side.submitHash(frames[i]++, states[i]);
                due[i] += config.pollMs;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_FALSE(left.ended()) << left.endMessage() << "\n" << left.summary();
    ASSERT_FALSE(right.ended()) << right.endMessage() << "\n" << right.summary();
    std::printf("%s\n", left.summary().c_str());
    // Slower than the 26 frames a second of a clean link, but under way, and the two
    // agreed on every frame whose hashes met (a disagreement would have ended the match).
    // The counts are kept low: how far twelve seconds get depends on the machine's load.
    EXPECT_GT(std::min(frames[0], frames[1]), 100u);
    EXPECT_GT(left.stats().framesCompared, 0u);
    EXPECT_GT(right.stats().framesCompared, 0u);
}

// A fifth of everything lost; a tenth, with two seconds of nothing at all (poor Wi-Fi loses
// in bursts) just short of the silence limit.
INSTANTIATE_TEST_SUITE_P(Links, LossyMatch, ::testing::Values(Burst{0.20, 0}, Burst{0.10, 2000}),
                         [](const ::testing::TestParamInfo<Burst>& link) {
                             return std::to_string(static_cast<int>(link.param.loss * 100)) +
                                    "PercentLoss" +
                                    (link.param.blackoutMs != 0 ? "WithABurst" : "");
                         });

TEST_F(LossyLink, AnIdleLobbyHoldsAndADeadLinkIsGivenUpWithinTheSilenceLimit) {
    open(lossy(0.20));
    if (HasFatalFailure()) {
        return;
    }
    // Nothing to say between matches: only the transports' own traffic crosses.
    const uint64_t idleEnd = wallMs() + 4000;
    while (wallMs() < idleEnd) {
        ASSERT_FALSE(lost(*host));
        ASSERT_FALSE(lost(*joiner));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    relay_->blackOut(20000);
    const uint64_t cut = wallMs();
    bool gone[2] = {false, false};
    uint64_t after[2] = {0, 0};
    while ((!gone[0] || !gone[1]) && wallMs() < cut + net::kSilenceLimitMs + 3000) {
        int i = 0;
        for (net::EnetTransport* t : {host.get(), joiner.get()}) {
            if (!gone[i] && lost(*t)) {
                gone[i] = true;
                after[i] = wallMs() - cut;
            }
            ++i;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(gone[i]) << (i == 0 ? "host" : "joiner") << " never gave the link up";
        // The limit counts from the last datagram heard, not from the cut. A fifth of the
        // keep-alives (one each 250 ms) are lost, so that datagram may be a few of them
        // older than the cut: CI saw 538 ms. Five lost in a row is one chance in 3000; a
        // transport that gave up at half the limit still fails here.
        EXPECT_GE(after[i] + 1250, net::kSilenceLimitMs) << i;
        EXPECT_LE(after[i], net::kSilenceLimitMs + 500u) << i;
        EXPECT_FALSE(i == 0 ? host->connected() : joiner->connected());
    }
}

}  // namespace
