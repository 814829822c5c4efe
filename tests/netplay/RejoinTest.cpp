// A match whose connection goes is held on both sides for a minute: the program that comes
// back with the seat's secret takes its seat again and the match goes on as if nothing had
// happened; a program without it is turned away; Escape or the countdown's end give it up.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <regex>
#include <string>

#include "engine/net/Messages.h"
#include "game/EndScreen.h"
#include "game/netplay/ClockMs.h"
#include "game/netplay/Screens.h"
#include "game/netplay/Session.h"
#include "platform/KeyCodes.h"
#include "tests/netplay/NetSessionFixture.h"

namespace {

using sessiontest::NetSessionTest;

class RejoinTest : public NetSessionTest {
protected:
    uint64_t clock() { return netplay::clockMs(*parts_.clock); }
    // The host with a joiner in a match, `frames` frames in.
    void hostPlaying(int frames) {
        start(true);
        peer_->connect();
        frame();
        chooseStart();
        ASSERT_EQ(session_->phase(), netplay::Session::Phase::Match) << session_->notice();
        for (int i = 0; i < frames; ++i) {
            frame();
        }
    }
    // Frames until the menu is back, and whether the end screen was passed on the way.
    bool endsOnTheEndScreen() {
        bool sawEndScreen = false;
        for (int n = 0; n < 400; ++n) {
            frame();
            sawEndScreen = sawEndScreen || linked(form().endScreen.get());
            if (inMenu()) {
                return sawEndScreen;
            }
        }
        return false;
    }
};

class BlackoutTest : public RejoinTest, public ::testing::WithParamInterface<int> {};

// The joiner's connection goes at frame 60 and it comes back after the blackout: the host
// waited, gives the seat back, and the match plays on with the very states of a match that
// was never interrupted.
TEST_P(BlackoutTest, HostHoldsTheMatchAndThePlayerTakesItsSeatAgain) {
    const uint64_t awayMs = static_cast<uint64_t>(GetParam()) * 1000;
    const std::map<uint32_t, uint64_t> whole = hostsFirstMatch();
    uint64_t startedMs = 0;
    const std::map<uint32_t, uint64_t> resumed = hostsFirstMatch([&] {
        peer_->dropAtFrame = 60;
        peer_->awayMs = awayMs;
        startedMs = clock();
    });
    EXPECT_GE(clock() - startedMs, awayMs);
    ASSERT_EQ(peer_->rejoins.size(), 0u);  // the host does not ask: it is asked
    EXPECT_TRUE(reported("the other player is back"));
    EXPECT_EQ(session_->lockstep()->stats().interruptions, 1u);
    endWithEscape();
    EXPECT_NE(session_->lastSummary().find("1 interruption ("), std::string::npos)
        << session_->lastSummary();
    EXPECT_NE(session_->lastSummary().find("points"), std::string::npos);
    EXPECT_TRUE(session_->connected());
    ASSERT_GE(resumed.size(), 200u);
    expectSameStates(whole, resumed);
}

INSTANTIATE_TEST_SUITE_P(Seconds, BlackoutTest, ::testing::Values(1, 10, 50),
                         [](const ::testing::TestParamInfo<int>& param) {
                             return std::to_string(param.param) + "s";
                         });

// A program that asks for the seat without its secret is turned away, and the host goes on
// waiting for the one that has it.
TEST_F(RejoinTest, AStrangerIsTurnedAwayAndTheWaitGoesOn) {
    start(true);
    peer_->connect();
    frame();
    peer_->dropAtFrame = 40;
    peer_->awayMs = 3000;
    peer_->comeBackAs = net::Rejoin{4242, net::SeatSecret{1, 2, 3}, false};
    peer_->retryAfterMs = 2000;
    chooseStart();
    for (int i = 0; i < 120; ++i) {
        frame();
        ASSERT_EQ(session_->phase(), netplay::Session::Phase::Match) << session_->notice();
    }
    ASSERT_EQ(peer_->refusals.size(), 1u);
    EXPECT_EQ(peer_->refusals[0].reason, net::RefusalReason::NotYourSeat);
    EXPECT_EQ(peer_->refusals[0].text, "this match waits for its own player to come back");
    EXPECT_TRUE(reported("turned away"));
    EXPECT_TRUE(reported("the other player is back"));
}

// A program that connects and says nothing does not hold the seat: it is let go, and the
// player that calls next takes its seat.
TEST_F(RejoinTest, AConnectionThatSaysNothingIsLetGo) {
    start(true);
    peer_->connect();
    frame();
    peer_->dropAtFrame = 40;
    peer_->awayMs = 3000;
    peer_->speakAfterMs = 4000;
    chooseStart();
    for (int i = 0; i < 120; ++i) {
        frame();
        ASSERT_EQ(session_->phase(), netplay::Session::Phase::Match) << session_->notice();
    }
    EXPECT_TRUE(reported("a program that connected and said nothing was let go"));
    EXPECT_TRUE(reported("the other player is back"));
}

// The frames that held a wait for the other player stay out of the frame intervals, which
// say how evenly the match ran while it ran: two waits of seconds in a short match would
// otherwise be its slowest percent.
TEST_F(RejoinTest, TheFrameIntervalsLeaveTheWaitsOut) {
    hostPlaying(0);
    for (const uint32_t dropAt : {10u, 40u}) {
        peer_->dropAtFrame = dropAt;
        peer_->awayMs = 3000;
        for (int i = 0; i < 30; ++i) {
            frame();
            ASSERT_EQ(session_->phase(), netplay::Session::Phase::Match) << session_->notice();
        }
    }
    ASSERT_EQ(session_->lockstep()->stats().interruptions, 2u);
    endWithEscape();
    const std::string& summary = session_->lastSummary();
    std::smatch p99;
    ASSERT_TRUE(std::regex_search(summary, p99, std::regex(R"(, p99 (\d+) ms)"))) << summary;
    EXPECT_LT(std::stoi(p99[1].str()), 200) << summary;
    EXPECT_NE(summary.find("2 interruptions (3"), std::string::npos) << summary;
}

// Nobody comes back: the countdown ends the match with the points so far, a minute after the
// connection went, and the host is back in its menu listening.
TEST_F(RejoinTest, TheCountdownEndsTheMatchAfterAMinute) {
    hostPlaying(0);
    peer_->dropAtFrame = 40;
    for (int i = 0; i < 40; ++i) {
        frame();
    }
    const uint64_t before = clock();
    ASSERT_TRUE(endsOnTheEndScreen());
    EXPECT_GE(clock() - before, netplay::kRejoinWaitMs);
    EXPECT_LT(clock() - before, netplay::kRejoinWaitMs + 5000);
    EXPECT_TRUE(reported("the other player did not come back within 60 seconds"));
    EXPECT_NE(session_->lastSummary().find("points"), std::string::npos);
    // The interruption lasts until the end screen's key: a minute and a little more.
    EXPECT_TRUE(std::regex_search(session_->lastSummary(), std::regex(R"(1 interruption \(6\d)")))
        << session_->lastSummary();
    EXPECT_EQ(session_->phase(), netplay::Session::Phase::Idle);
    EXPECT_FALSE(session_->connected());
}

// Escape while the match waits gives it up at once.
TEST_F(RejoinTest, EscapeEndsTheWaitingMatch) {
    hostPlaying(0);
    peer_->dropAtFrame = 40;
    keys().beforeRead = [this](ScriptedKeyboard& k) {
        const net::Lockstep* lockstep = session_->lockstep();
        k.held[DIK_ESCAPE] = lockstep != nullptr && lockstep->interruptedForMs() > 3000 ? 0x80 : 0;
    };
    const uint64_t before = clock();
    ASSERT_TRUE(endsOnTheEndScreen());
    keys().beforeRead = nullptr;
    EXPECT_LT(clock() - before, 10000u);
    EXPECT_TRUE(reported("the match was ended while waiting for the other player"));
    EXPECT_EQ(session_->phase(), netplay::Session::Phase::Idle);
}

// The joiner whose host went calls it again every half second, shows the seat's secret when
// it gets through, and plays on.
TEST_F(RejoinTest, JoinerCallsTheHostAgainAndTakesItsSeat) {
    start(false);
    peer_->connect();
    frame();
    peer_->seat = net::SeatSecret{9, 8, 7, 6, 5, 4, 3, 2, 1};
    peer_->reply(net::Seat{peer_->seat});
    peer_->reply(hostStarts(777, settings(false, 3, 4).encode()));
    frame();
    ASSERT_EQ(session_->phase(), netplay::Session::Phase::Match) << session_->notice();
    peer_->dropAtFrame = 30;
    peer_->awayMs = 10000;
    for (int i = 0; i < 150; ++i) {
        frame();
        ASSERT_EQ(session_->phase(), netplay::Session::Phase::Match) << session_->notice();
    }
    ASSERT_EQ(peer_->rejoins.size(), 1u);
    EXPECT_EQ(peer_->rejoins[0].match, 777u);
    EXPECT_EQ(peer_->rejoins[0].secret, peer_->seat);
    EXPECT_GE(peer_->redials, 15);
    EXPECT_LE(peer_->redials, 22);
    EXPECT_GT(peer_->states.size(), 150u);
}

// A host whose seat is still held refuses the joiner's call. The joiner calls again only once
// the host has let that call go: a call made while the host still says goodbye to the last
// is ended by that goodbye, again and again while the host repeats it.
TEST_F(RejoinTest, JoinerTurnedAwayCallsAgainOnlyOnceTheHostLetsGo) {
    start(false);
    peer_->connect();
    frame();
    peer_->reply(net::Seat{peer_->seat});
    peer_->reply(hostStarts(777, settings(false, 3, 4).encode()));
    frame();
    ASSERT_EQ(session_->phase(), netplay::Session::Phase::Match) << session_->notice();
    peer_->dropAtFrame = 30;
    peer_->awayMs = 1000;
    peer_->refuseRejoin = net::Refusal{net::RefusalReason::SessionFull,
                                       "this host is already playing with someone else"};
    for (int i = 0; i < 150; ++i) {
        frame();
        ASSERT_EQ(session_->phase(), netplay::Session::Phase::Match) << session_->notice();
    }
    ASSERT_GE(peer_->redialsAtRefusal, 1);
    EXPECT_EQ(peer_->redialsAtLetGo, peer_->redialsAtRefusal);
    EXPECT_GT(peer_->redials, peer_->redialsAtLetGo);
    ASSERT_EQ(peer_->rejoins.size(), 2u);
    EXPECT_TRUE(reported("the other player is back"));
}

// A host that answers with another secret is not the host of this match (it was started
// again): the joiner gives up at once rather than wait out the minute.
TEST_F(RejoinTest, JoinerGivesUpOnAHostThatNoLongerHasTheMatch) {
    start(false);
    peer_->connect();
    frame();
    peer_->reply(net::Seat{net::SeatSecret{1}});
    peer_->reply(hostStarts(777, settings(false, 3, 4).encode()));
    frame();
    ASSERT_EQ(session_->phase(), netplay::Session::Phase::Match) << session_->notice();
    peer_->seat = net::SeatSecret{2};  // what a host started again answers
    peer_->dropAtFrame = 30;
    peer_->awayMs = 2000;
    const uint64_t before = clock();
    ASSERT_TRUE(endsOnTheEndScreen());
    EXPECT_LT(clock() - before, 10000u);
    EXPECT_TRUE(reported("the host is not playing this match any more"));
}

}  // namespace

namespace {

// The waiting band reads on a white page, and a count drawn again does not pile up on the
// last: the band is the same after "9" as after "59" drawn over it.
TEST_F(RejoinTest, TheWaitingBandReadsOnAnyPageAndIsDrawnAfresh) {
    start(true);
    frame();
    const auto band = [this] {
        std::vector<uint16_t> pixels;
        for (int y = 215; y < 267; ++y) {
            for (int x = 0; x < 640; ++x) {
                pixels.push_back(shown(x, y));
            }
        }
        return pixels;
    };
    dx()->backBuffer->fill(nullptr, 0xFFFFFF);
    netplay::showPaused(form(), 9);
    const std::vector<uint16_t> alone = band();
    int dark = 0;
    int light = 0;
    for (const uint16_t pixel : alone) {
        dark += pixel < 0x4000 ? 1 : 0;
        light += pixel == 0xFFFF ? 1 : 0;
    }
    EXPECT_GT(dark, 640 * 30);  // the band itself
    EXPECT_GT(light, 200);      // the white text on it
    dx()->backBuffer->fill(nullptr, 0xFFFFFF);
    netplay::showPaused(form(), 59);
    netplay::showPaused(form(), 9);
    EXPECT_EQ(band(), alone);
}

}  // namespace
