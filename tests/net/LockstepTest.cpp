// Two lockstep sessions over a simulated link on a virtual clock: a link with latency,
// jitter that reorders, loss that costs a resend, copies, and a peer that dies. Each
// "program" polls once per 38 ms frame and retries every millisecond while it waits.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <variant>
#include <vector>

#include "engine/net/Lockstep.h"

namespace {

struct LinkConditions {
    const char* name;
    uint32_t latencyMs = 0;  // each way
    uint32_t jitterMs = 0;   // added at random to each datagram: reorders them
    double loss = 0.0;       // a lost datagram is sent again resendMs later
    double copies = 0.0;     // a datagram that arrives twice
    uint32_t resendMs = 60;
};

void PrintTo(const LinkConditions& link, std::ostream* out) {
    *out << link.name;
}

class SimLink {
public:
    class End final : public net::Transport {
    public:
        End(SimLink& link, int index) : link_(link), index_(index) {}
        void send(std::span<const uint8_t> bytes) override {
            link_.post(index_, {bytes.begin(), bytes.end()}, false);
        }
        void sendUnordered(std::span<const uint8_t> bytes) override {
            link_.post(index_, {bytes.begin(), bytes.end()}, true);
        }
        void flush() override {}
        std::optional<net::TransportEvent> receive() override { return link_.take(index_); }

    private:
        SimLink& link_;
        int index_;
    };

    SimLink(LinkConditions conditions, uint32_t seed) : conditions_(conditions), rng_(seed) {}

    uint64_t now = 1000;
    std::array<End, 2> ends{End(*this, 0), End(*this, 1)};
    std::array<bool, 2> dead{false, false};  // a dead end neither sends nor receives
    std::array<bool, 2> lost{false, false};  // the transport reports the connection gone
    // A burst of loss: until then nothing unordered crosses, and what is sent in order comes
    // only this long after it, when the sender's doubled resend interval runs out.
    uint64_t burstUntil = 0;
    uint32_t burstResendMs = 1500;
    LinkConditions conditions_;

private:
    struct Datagram {
        uint64_t at;
        uint64_t order;
        int to;
        std::vector<uint8_t> bytes;
    };

    // A lost datagram is sent again later, unless it was sent unordered: then it is gone.
    void post(int from, const std::vector<uint8_t>& bytes, bool unordered) {
        if (dead[from] || dead[1 - from]) {
            return;
        }
        if (now < burstUntil) {
            if (!unordered) {
                inFlight_.push_back({burstUntil + burstResendMs + conditions_.latencyMs, order_++,
                                     1 - from, bytes});
            }
            return;
        }
        std::uniform_real_distribution<double> chance(0.0, 1.0);
        const int copies = chance(rng_) < conditions_.copies ? 2 : 1;
        for (int copy = 0; copy < copies; ++copy) {
            uint64_t at = now + conditions_.latencyMs;
            bool gone = false;
            while (!gone && chance(rng_) < conditions_.loss) {
                at += conditions_.resendMs;
                gone = unordered;
            }
            if (gone) {
                continue;
            }
            if (conditions_.jitterMs > 0) {
                at += std::uniform_int_distribution<uint32_t>(0, conditions_.jitterMs)(rng_);
            }
            inFlight_.push_back({at, order_++, 1 - from, bytes});
        }
    }

    std::optional<net::TransportEvent> take(int to) {
        if (lost[to]) {
            lost[to] = false;
            return net::TransportEvent{net::TransportEvent::Kind::Lost, {}};
        }
        if (dead[to]) {
            return std::nullopt;
        }
        auto best = inFlight_.end();
        for (auto it = inFlight_.begin(); it != inFlight_.end(); ++it) {
            if (it->to == to && it->at <= now &&
                (best == inFlight_.end() ||
                 std::tie(it->at, it->order) < std::tie(best->at, best->order))) {
                best = it;
            }
        }
        if (best == inFlight_.end()) {
            return std::nullopt;
        }
        net::TransportEvent event{net::TransportEvent::Kind::Packet, std::move(best->bytes)};
        inFlight_.erase(best);
        return event;
    }

    std::mt19937 rng_;
    uint64_t order_ = 0;
    std::vector<Datagram> inFlight_;
};

// One program: polls every frameMs, plays the merged keys into a running state hash and
// sends that hash each frame.
struct Program {
    Program(net::Side side, SimLink& link, net::LockstepConfig config, uint32_t startMs)
        : session(
              side, link.ends[side], [&link] { return link.now; }, config),
          nextPollMs(link.now + startMs) {}

    net::Lockstep session;
    uint64_t nextPollMs;
    std::vector<std::array<uint8_t, 2>> played;  // left and right sample of every poll
    std::vector<uint8_t> submittedSamples;
    uint64_t state = 1469598103934665603ull;
    bool corruptFromFrame = false;
    uint32_t corruptFrame = 0;
    bool paused = false;
};

class Match {
public:
    Match(LinkConditions conditions, uint32_t seed, net::LockstepConfig config = {})
        : link(conditions, seed),
          host(net::kLeft, link, config, 0),
          joiner(net::kRight, link, config, 17),
          rng_(seed) {}

    // Runs until both played `polls` polls, either ended, or the time limit passed.
    template <typename SampleFor>
    void run(uint32_t polls, SampleFor sampleFor, uint64_t limitMs = 600000) {
        const uint64_t end = link.now + limitMs;
        while (link.now < end && !(host.played.size() >= polls && joiner.played.size() >= polls)) {
            for (Program* p : {&host, &joiner}) {
                step(*p, polls, sampleFor);
            }
            if (onTick) {
                onTick();
            }
            if (host.session.ended() || joiner.session.ended()) {
                // Let the other side see what the ending side sent.
                for (int ms = 0; ms < 200; ++ms, ++link.now) {
                    host.session.pump();
                    joiner.session.pump();
                }
                return;
            }
            ++link.now;
        }
    }

    SimLink link;
    Program host;
    Program joiner;
    std::function<void()> onTick;  // called every simulated millisecond

private:
    template <typename SampleFor>
    void step(Program& p, uint32_t polls, SampleFor& sampleFor) {
        if (p.session.ended() || p.paused) {
            p.session.pump();
            return;
        }
        if (!p.session.submitted()) {
            if (link.now < p.nextPollMs || p.played.size() >= polls) {
                p.session.pump();
                return;
            }
            const uint8_t sample = sampleFor(p, rng_);
            p.submittedSamples.push_back(sample);
            p.session.submit(sample);
        }
        if (p.session.advance() != net::Lockstep::Status::Ready) {
            return;
        }
        const auto frame = static_cast<uint32_t>(p.played.size());
        p.played.push_back({p.session.lastLeftSample(), p.session.lastRightSample()});
        for (uint8_t key : p.session.merged()) {
            p.state = (p.state ^ key) * 1099511628211ull;
        }
        p.session.submitHash(frame,
                             p.corruptFromFrame && frame >= p.corruptFrame ? p.state ^ 1 : p.state);
        p.nextPollMs = std::max(link.now, p.nextPollMs + 38);
    }

    std::mt19937 rng_;
};

uint8_t randomSample(Program&, std::mt19937& rng) {
    return static_cast<uint8_t>(rng() & net::kActionMask);
}

const LinkConditions kLinks[] = {
    {"perfect"},
    {"lan", 1, 2},
    {"far_and_lossy", 50, 10, 0.02},
    {"reordering_and_copies", 20, 60, 0.0, 0.2},
    {"very_lossy", 30, 20, 0.15, 0.05},
};

class LockstepOverLinks : public ::testing::TestWithParam<LinkConditions> {};

TEST_P(LockstepOverLinks, BothSidesPlayTheSameInputsOnEveryPoll) {
    Match match(GetParam(), 7);
    constexpr uint32_t kPolls = 1500;
    match.run(kPolls, randomSample);
    ASSERT_FALSE(match.host.session.ended()) << match.host.session.endMessage();
    ASSERT_FALSE(match.joiner.session.ended()) << match.joiner.session.endMessage();
    ASSERT_GE(match.host.played.size(), kPolls);
    ASSERT_GE(match.joiner.played.size(), kPolls);
    for (uint32_t poll = 0; poll < kPolls; ++poll) {
        ASSERT_EQ(match.host.played[poll], match.joiner.played[poll]) << "poll " << poll;
    }
    // The left side plays what the host pressed, the right what the joiner pressed, in order.
    const auto checkSide = [&](const Program& p, int side) {
        std::size_t at = 0;
        for (const auto& poll : p.played) {
            const uint8_t sample = poll[static_cast<std::size_t>(side)];
            if (sample != 0 && at < p.submittedSamples.size()) {
                while (at < p.submittedSamples.size() && p.submittedSamples[at] != sample) {
                    ++at;
                }
                ASSERT_LT(at, p.submittedSamples.size()) << "a sample nobody pressed";
            }
        }
    };
    checkSide(match.host, net::kLeft);
    checkSide(match.joiner, net::kRight);
    EXPECT_GE(match.host.session.stats().framesCompared + 16, kPolls)
        << match.host.session.summary();
    // Both sides count the frames of the match alike, whichever saw the other's last state.
    EXPECT_EQ(match.host.session.stats().frames, match.joiner.session.stats().frames);
    EXPECT_LE(match.host.session.stats().maxDelay, 8);
}

std::string linkName(const ::testing::TestParamInfo<LinkConditions>& link) {
    return link.param.name;
}

INSTANTIATE_TEST_SUITE_P(Links, LockstepOverLinks, ::testing::ValuesIn(kLinks), linkName);

TEST(Lockstep, DelayFollowsTheRoundTrip) {
    const struct {
        LinkConditions link;
        int atMost;
    } cases[] = {
        {{"near"}, 2},
        {{"fifty_each_way", 50, 5, 0.02}, 4},
    };
    for (const auto& c : cases) {
        Match match(c.link, 3);
        match.run(1000, randomSample);
        ASSERT_FALSE(match.host.session.ended()) << match.host.session.endMessage();
        for (const Program* p : {&match.host, &match.joiner}) {
            EXPECT_LE(p->session.stats().maxDelay, c.atMost)
                << c.link.name << ": " << p->session.summary();
            EXPECT_GE(p->session.delay(), 1);
        }
    }
}

// Samples counting up by one per poll show what a delay change did: a sample played twice
// is a step up, one skipped a step down, and nothing else may happen.
TEST(Lockstep, DelayChangesKeepOneInputPerPollPerSide) {
    Match match({"changing"}, 11);
    const auto counting = [](Program& p, std::mt19937&) {
        return static_cast<uint8_t>((p.submittedSamples.size() + 1) & net::kActionMask);
    };
    match.run(500, counting);
    match.link.conditions_.latencyMs = 150;  // the link gets slow: the delay must grow
    match.run(1200, counting);
    const int grown = match.host.session.delay();
    match.link.conditions_.latencyMs = 0;  // and fast again: it must shrink
    match.run(2000, counting);
    ASSERT_FALSE(match.host.session.ended()) << match.host.session.endMessage();
    EXPECT_GE(grown, 4);
    for (const Program* p : {&match.host, &match.joiner}) {
        const int side = p == &match.host ? net::kLeft : net::kRight;
        int repeats = 0;
        int skips = 0;
        int initialZeros = 0;
        for (std::size_t i = 0; i < p->played.size(); ++i) {
            const uint8_t sample = p->played[i][static_cast<std::size_t>(side)];
            if (i == static_cast<std::size_t>(initialZeros) && sample == 0) {
                ++initialZeros;  // the polls before the first sample arrived
                continue;
            }
            if (i == static_cast<std::size_t>(initialZeros)) {
                ASSERT_EQ(sample, 1) << "the first sample pressed is played first";
                continue;
            }
            // The count wraps with the sample byte.
            constexpr int kWrap = net::kActionMask + 1;
            const int step =
                (sample - p->played[i - 1][static_cast<std::size_t>(side)] + kWrap) % kWrap;
            ASSERT_TRUE(step == 0 || step == 1 || step == 2) << "poll " << i << " step " << step;
            repeats += step == 0 ? 1 : 0;
            skips += step == 2 ? 1 : 0;
        }
        const net::LockstepStats& stats = p->session.stats();
        EXPECT_EQ(initialZeros, 2);
        EXPECT_EQ(repeats + skips, stats.delayChanges) << p->session.summary();
        // Every sample not yet played is still queued: the delay is what the changes left.
        EXPECT_EQ(2 + repeats - skips, p->session.delay()) << p->session.summary();
        EXPECT_GE(repeats, 2);
        EXPECT_GE(skips, 2);
    }
    for (std::size_t poll = 0; poll < 2000; ++poll) {
        ASSERT_EQ(match.host.played[poll], match.joiner.played[poll]) << "poll " << poll;
    }
}

TEST(Lockstep, ADeadPeerEndsTheSessionInBoundedTime) {
    const struct {
        const char* name;
        bool reported;  // the transport says the connection is gone
        const char* message;
    } cases[] = {
        {"killed without a word", false, "the other player has not answered for 2.5 seconds"},
        {"connection reported lost", true, "the connection to the other player was lost"},
    };
    for (const auto& c : cases) {
        Match match({"lan", 1, 2}, 5);
        match.run(300, randomSample);
        ASSERT_FALSE(match.host.session.ended());
        match.link.dead[net::kRight] = true;
        match.link.lost[net::kLeft] = c.reported;
        match.joiner.paused = true;
        const uint64_t diedAt = match.link.now;
        match.run(100000, randomSample);
        EXPECT_EQ(match.host.session.endMessage(), c.message) << c.name;
        EXPECT_LE(match.link.now - diedAt, net::kSilenceLimitMs + 300u) << c.name;
        EXPECT_LT(match.host.played.size(), 300u + 80u) << c.name;
    }
}

// A peer that answers round-trip probes but sends no input cannot hold the other forever.
TEST(Lockstep, APeerThatStopsSendingInputsEndsTheSessionInBoundedTime) {
    Match match({"lan", 1, 2}, 9);
    match.run(200, randomSample);
    match.joiner.paused = true;  // still pumps (and answers pings), never polls
    const uint64_t stoppedAt = match.link.now;
    match.run(100000, randomSample);
    EXPECT_EQ(match.host.session.endMessage(), "no input from the other player for 2.5 seconds");
    EXPECT_LE(match.link.now - stoppedAt, net::kSilenceLimitMs + 300u);
}

// Poor wireless links lose everything for a moment: a burst shorter than the silence limit
// costs one long wait and no match, though the inputs sent in order come only much later.
TEST(Lockstep, ABurstOfLossShorterThanTheSilenceLimitOnlySlowsTheMatch) {
    for (const uint32_t burstMs : {1000u, 2000u}) {
        Match match({"wireless", 30, 10, 0.10}, 13);
        match.run(300, randomSample);
        match.link.burstUntil = match.link.now + burstMs;
        match.run(600, randomSample);
        ASSERT_FALSE(match.host.session.ended()) << match.host.session.endMessage();
        ASSERT_FALSE(match.joiner.session.ended()) << match.joiner.session.endMessage();
        for (std::size_t poll = 0; poll < 600; ++poll) {
            ASSERT_EQ(match.host.played[poll], match.joiner.played[poll]) << "poll " << poll;
        }
        const uint32_t waited = std::max(match.host.session.stats().longestWaitMs,
                                         match.joiner.session.stats().longestWaitMs);
        EXPECT_GE(waited, burstMs - 100) << burstMs;
        EXPECT_LT(waited, burstMs + 400) << burstMs;
    }
}

TEST(Lockstep, WaitingIsShownAfterHalfASecondOfALateInput) {
    Match match({"lan", 1, 2}, 13);
    match.run(100, randomSample);
    match.joiner.paused = true;
    const uint64_t pausedAt = match.link.now;
    uint64_t shownAt = 0;
    match.onTick = [&] {
        if (shownAt == 0 && match.host.session.showWaiting()) {
            shownAt = match.link.now;
        }
    };
    match.run(1000, randomSample, 1200);
    ASSERT_NE(shownAt, 0u);
    EXPECT_GE(shownAt - pausedAt, 500u);
    EXPECT_LE(shownAt - pausedAt, 500u + 3 * 38u);
    match.onTick = nullptr;
    match.joiner.paused = false;
    match.run(300, randomSample);
    EXPECT_FALSE(match.host.session.showWaiting());
    ASSERT_FALSE(match.host.session.ended()) << match.host.session.endMessage();
    EXPECT_EQ(match.host.session.stats().stalls, 1u);
    EXPECT_GE(match.host.session.stats().longestWaitMs, 1000u);
}

TEST(Lockstep, AHashMismatchIsReportedAtItsFrameOnBothSides) {
    for (const LinkConditions& link :
         {LinkConditions{"perfect"}, LinkConditions{"reordering", 20, 60, 0.05, 0.2}}) {
        Match match(link, 17);
        match.joiner.corruptFromFrame = true;
        match.joiner.corruptFrame = 437;
        match.run(1000, randomSample);
        for (const Program* p : {&match.host, &match.joiner}) {
            EXPECT_EQ(p->session.endReason(), net::EndReason::OutOfStep) << link.name;
            EXPECT_EQ(p->session.endMessage(), "the two games went out of step at frame 437")
                << link.name;
            EXPECT_LT(p->played.size(), 437u + 40u) << link.name;
        }
    }
}

// The latest samples travel again, unordered, with every flush: a lost packet is made up for
// by the next one, not by a resend, which on this link comes only after 300 ms.
TEST(Lockstep, ALostPacketCostsAFrameNotAResend) {
    Match match({"far_and_lossy", 50, 0, 0.02, 0.0, 300}, 11);
    match.run(1500, randomSample);
    for (const Program* p : {&match.host, &match.joiner}) {
        ASSERT_FALSE(p->session.ended()) << p->session.endMessage();
        EXPECT_EQ(p->session.stats().stalls, 0u) << p->session.summary();
        EXPECT_LT(p->session.stats().longestWaitMs, 100u) << p->session.summary();
        EXPECT_LE(p->session.stats().maxDelay, 4) << p->session.summary();
    }
    EXPECT_EQ(match.host.played, match.joiner.played);
}

// Copies of inputs from an earlier match that arrive late are passed over, even where they
// would contradict this match's inputs or lie far ahead.
TEST(Lockstep, LateInputsFromAnEarlierMatchArePassedOver) {
    net::LockstepConfig config;
    config.match = 1234;
    Match match({"perfect"}, 5, config);
    match.run(50, [](Program&, std::mt19937&) { return uint8_t{0}; });
    for (const net::Inputs& late : {net::Inputs{50, {0x7F}, 1233}, net::Inputs{5000, {1}, 1233}}) {
        match.link.ends[net::kRight].sendUnordered(net::encode(late));
    }
    match.run(100, randomSample);
    ASSERT_FALSE(match.host.session.ended()) << match.host.session.endMessage();
    EXPECT_EQ(match.host.played, match.joiner.played);
}

// The host starts its next match the moment its last poll is played, while the joiner
// still plays its own last ones: the greeting waits until the joiner is through, whatever
// the keys and however far behind it is.
TEST(Lockstep, TheNextGreetingWaitsForTheJoinersLastPolls) {
    net::Hello next;
    next.fromHost = true;
    next.seed = 77;
    for (uint32_t round = 0; round < 100; ++round) {
        const LinkConditions far{"far", round % 40};
        net::LockstepConfig config;
        config.match = round;
        Match match(far, round, config);
        const uint32_t polls = 20 + round % 13;
        bool greeted = false;
        match.onTick = [&] {
            if (!greeted && match.host.played.size() >= polls) {
                match.link.ends[net::kLeft].send(net::encode(next));
                greeted = true;
            }
        };
        match.run(polls, randomSample);
        ASSERT_FALSE(match.joiner.session.ended())
            << "round " << round << ": " << match.joiner.session.endMessage();
        ASSERT_EQ(match.host.played, match.joiner.played) << "round " << round;
        std::optional<net::TransportEvent> greeting;
        for (int ms = 0; ms < 200 && !greeting; ++ms, ++match.link.now) {
            match.joiner.session.pump();
            greeting = match.joiner.session.takeGreeting();
        }
        ASSERT_TRUE(greeting.has_value()) << "round " << round;
        const net::Decoded decoded = net::decode(greeting->bytes);
        ASSERT_TRUE(decoded.message.has_value());
        EXPECT_EQ(std::get<net::Hello>(*decoded.message), next);
    }
}

// A greeting that comes before the inputs of the polls still to play cannot be the end of
// the match: the joiner says so instead of waiting for inputs that no longer come.
TEST(Lockstep, AGreetingBeforeTheLastInputsEndsTheJoinersSession) {
    Match match({"perfect"}, 8);
    match.run(30, randomSample);
    match.host.paused = true;
    net::Hello early;
    early.fromHost = true;
    match.link.ends[net::kLeft].send(net::encode(early));
    match.run(60, randomSample, 1000);
    EXPECT_EQ(match.joiner.session.endReason(), net::EndReason::Malformed);
    EXPECT_EQ(match.joiner.session.endMessage(),
              "the other program sent a greeting in the middle of a match");
    EXPECT_EQ(match.host.session.endMessage(), "the other program ended the session");
}

// What a hostile or broken peer may send mid-match: each ends the session with a reason on
// this side, and the other side is told.
TEST(Lockstep, ImpossibleMessagesEndTheSessionWithAReason) {
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* message;
    } cases[] = {
        {"garbage",
         {0xEE, 1, 2, 3},
         "the other program sent a message that cannot be read: a message of unknown type 238"},
        {"inputs far ahead", net::encode(net::Inputs{5000, {1}}),
         "the other program sent an input for poll 5000 while this one is at 50"},
        {"a second, different input", net::encode(net::Inputs{50, {0x7F}}),
         "the other program sent two inputs for poll 50"},
        {"greeting mid-match", net::encode(net::Hello{}),
         "the other program sent a greeting in the middle of a match"},
        {"state far ahead", net::encode(net::StateHash{90000, 1}),
         "the other program sent the state of frame 90000 while this one is at 50"},
    };
    for (const auto& c : cases) {
        Match match({"perfect"}, 21);
        // The joiner presses nothing, so its queued samples are all zero.
        match.run(50, [](Program&, std::mt19937&) { return uint8_t{0}; });
        ASSERT_FALSE(match.host.session.ended());
        match.link.ends[net::kRight].send(c.bytes);
        match.run(100, randomSample);
        EXPECT_EQ(match.host.session.endReason(), net::EndReason::Malformed) << c.name;
        EXPECT_EQ(match.host.session.endMessage(), c.message) << c.name;
        EXPECT_EQ(match.joiner.session.endMessage(), "the other program ended the session")
            << c.name;
    }
}

}  // namespace
