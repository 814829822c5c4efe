// A match over loopback interrupted: the joiner killed (and started again to take its seat
// back), the host killed and started again, and the link between the two dark for a while
// through the relay's blackout, ridden out or, past the countdown, ending the match on both.
#include <gtest/gtest.h>

#include <signal.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "tests/e2e/E2eNetFixture.h"

namespace e2e {
namespace {

// The joiner killed in the middle of a match: the host holds the match for its return,
// and the host's Escape gives it up at once and brings back its menu.
TEST_F(E2eNetTest, AKilledJoinerIsWaitedForUntilTheHostsEscape) {
    const std::vector<int> ports = freeUdpPorts(1);
    ASSERT_EQ(ports.size(), 1U);
    startMatch(ports[0], ports[0]);
    if (HasFatalFailure()) {
        return;
    }
    e2e::sleepMs(2000);
    ASSERT_EQ(::kill(joiner_->pid(), SIGKILL), 0);
    ASSERT_TRUE(waitForOutput(*host_, "waiting for it to come back", 5000)) << host_->output();
    EXPECT_EQ(host_->output().find("network session:"), std::string::npos) << host_->output();
    hostX_->press("Escape", 150);
    const int64_t escapedAt = e2e::wallMs();
    const bool back = waitForScreen(
        *hostX_, [this](const Page& shot) { return menuOnLine(shot, 4); }, 5000, {.pauseMs = 0});
    const int64_t took = e2e::wallMs() - escapedAt;
    ASSERT_TRUE(back) << "the host is not back in its menu; " << state(*host_, *hostX_);
    EXPECT_LE(took, 5000);
    EXPECT_NE(host_->output().find("network session:"), std::string::npos) << host_->output();
    EXPECT_NE(host_->output().find("the match was ended while waiting for the other player"),
              std::string::npos)
        << host_->output();
    EXPECT_TRUE(host_->running());
}

TEST_F(E2eNetTest, AKilledJoinerStartedAgainTakesItsSeatBack) {
    const std::vector<int> ports = freeUdpPorts(1);
    ASSERT_EQ(ports.size(), 1U);
    seatTakenBack({"--host", std::to_string(ports[0])}, [&] {
        return std::vector<std::string>{"--join", "127.0.0.1:" + std::to_string(ports[0])};
    });
}

// The host killed and started again on the same port: the joiner's call reaches a host that
// no longer has the match, which tells it so, and the joiner ends the match at once rather
// than wait out the minute.
TEST_F(E2eNetTest, AHostStartedAgainIsToldApartAndTheJoinerEndsAtOnce) {
    const std::vector<int> ports = freeUdpPorts(1);
    ASSERT_EQ(ports.size(), 1U);
    startMatch(ports[0], ports[0]);
    if (HasFatalFailure()) {
        return;
    }
    e2e::sleepMs(2000);
    ASSERT_EQ(::kill(host_->pid(), SIGKILL), 0);
    ASSERT_TRUE(waitForOutput(*joiner_, "waiting for it to come back", 5000)) << joiner_->output();
    host_ = std::make_unique<Game>(*hostX_, "net-host-again",
                                   std::vector<std::string>{"--host", std::to_string(ports[0])});
    ASSERT_TRUE(host_->started());
    EXPECT_TRUE(waitForOutput(*joiner_, "the host is not playing that match any more", 30000))
        << joiner_->output();
    EXPECT_TRUE(waitForOutput(*joiner_, "network session:", 10000, [this] {
        joinX_->press("space", 100);
    })) << joiner_->output();
    EXPECT_TRUE(joiner_->running());
}

TEST_F(E2eNetTest, AOneSecondBlackoutIsRiddenOut) {
    blackout(1, true);
}

TEST_F(E2eNetTest, AfterATenSecondBlackoutTheMatchGoesOn) {
    blackout(10, true);
}

bool longTests() {
    const char* set = std::getenv("CORVANA_LONG_TESTS");
    return set != nullptr && std::string(set) == "1";
}

TEST_F(E2eNetTest, AfterAFiftySecondBlackoutTheMatchGoesOn) {
    if (!longTests()) {
        GTEST_SKIP() << "a minute of real time: CORVANA_LONG_TESTS=1 runs it";
    }
    blackout(50, true);
}

// Forty seconds of real time, most of them the same as the ten-second blackout's, so it runs
// with the long ones; the session's tests hold the rules it rests on.
TEST_F(E2eNetTest, AStrangerIsTurnedAwayDuringABlackout) {
    if (!longTests()) {
        GTEST_SKIP() << "forty seconds of real time: CORVANA_LONG_TESTS=1 runs it";
    }
    blackout(10, true, true);
}

TEST_F(E2eNetTest, ASeventySecondBlackoutEndsTheMatchOnBoth) {
    if (!longTests()) {
        GTEST_SKIP() << "a minute and a half of real time: CORVANA_LONG_TESTS=1 runs it";
    }
    blackout(70, false);
}

}  // namespace
}  // namespace e2e
