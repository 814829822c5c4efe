// The game with a network session between it and its keyboard, on the headless platform,
// playing against a scripted other program: one that answers the greeting, sends its own
// input for every poll and the same state for every frame (as an identical game would), or
// that differs, falls silent, drops the connection or sends garbage.
#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/media/KorInput.h"
#include "engine/net/EnetTransport.h"
#include "engine/net/KeySamples.h"
#include "engine/net/LocalAddresses.h"
#include "engine/net/Messages.h"
#include "game/EndScreen.h"
#include "game/GameController.h"
#include "game/MMenu.h"
#include "game/MatchSettings.h"
#include "game/Player.h"
#include "game/Vehicle.h"
#include "game/netplay/Screens.h"
#include "game/netplay/Session.h"
#include "platform/KeyCodes.h"
#include "tests/game/ShellFixture.h"

#include "tests/netplay/NetSessionFixture.h"

namespace {

using sessiontest::kPack;
using sessiontest::kVersion;
using sessiontest::NetSessionTest;
using sessiontest::ScriptedPeer;

TEST_F(NetSessionTest, HostPlaysAMatchInLockstepAndComesBackToItsMenu) {
    start(true);
    frame();
    EXPECT_FALSE(form().rightRemote);
    peer_->connect();
    frame();
    EXPECT_TRUE(session_->connected());
    EXPECT_TRUE(form().rightRemote);
    form().menu->rightComputer = 1;  // the remote player takes the right side regardless

    chooseStart();
    ASSERT_TRUE(peer_->hostHello.has_value());
    EXPECT_TRUE(peer_->hostHello->fromHost);
    EXPECT_EQ(peer_->hostHello->seed, 4242u);
    const std::optional<MatchSettings> sent = MatchSettings::decode(peer_->hostHello->settings);
    ASSERT_TRUE(sent.has_value());
    EXPECT_FALSE(sent->rightComputer);
    EXPECT_EQ(sent->warDays, form().menu->warDays);
    ASSERT_NE(form().controller, nullptr);
    EXPECT_EQ(form().controller->settings, *sent);  // what travelled is what is played
    EXPECT_EQ(form().menu->rightComputer, 1);       // and the host's menu keeps its own
    EXPECT_EQ(session_->phase(), netplay::Session::Phase::Match);

    // The other player holds "up" on its side: the right side's key is down in every poll.
    peer_->sample = net::kActionUp;
    for (int i = 0; i < 100; ++i) {
        frame();
        ASSERT_EQ(session_->phase(), netplay::Session::Phase::Match);
    }
    EXPECT_TRUE(dx()->input->keyDown(net::sideKeys()[net::kRight][2][0]));
    EXPECT_GT(session_->lockstep()->stats().polls, 100u);
    EXPECT_GE(session_->lockstep()->stats().frames, 100u);
    // The latest inputs go again and the round trip is probed outside the reliable order,
    // so that a lost message does not hold them up.
    EXPECT_GT(peer_->unordered[net::Message(net::Inputs{}).index()], 50);
    EXPECT_GT(peer_->unordered[net::Message(net::Ping{}).index()], 0);
    peer_->sample = 0;

    // Escape from this side ends the match; any key on the end screen leads back.
    frameWith({DIK_ESCAPE});
    for (int i = 0; i < 30; ++i) {
        frame();
    }
    ASSERT_NE(form().endScreen, nullptr);
    frameWith({DIK_SPACE});
    ASSERT_GE(framesUntilMenu(50), 0);
    EXPECT_EQ(session_->phase(), netplay::Session::Phase::Idle);
    EXPECT_TRUE(session_->connected());
    EXPECT_EQ(session_->matchesPlayed(), 1);
    EXPECT_TRUE(reported("network session: ")) << session_->lastSummary();
    EXPECT_NE(session_->lastSummary().find("frame interval median 38 ms"), std::string::npos)
        << session_->lastSummary();

    // Back in the menu the keyboard is this machine's own again.
    const int32_t days = form().menu->warDays;
    for (int i = 0; i < 2; ++i) {
        frameWith({DIK_UP});
    }
    frameWith({DIK_RIGHT});
    EXPECT_EQ(form().menu->warDays, days + 1);
}

// Either player's pause pauses the match on both sides in the same poll, since it travels
// in the merged keys; the line says who paused, and either player's key goes on for both.
TEST_F(NetSessionTest, EitherPlayersPauseHoldsTheMatchAndEitherGoesOn) {
    start(true);
    frame();
    peer_->connect();
    frame();
    chooseStart();
    ASSERT_EQ(session_->phase(), netplay::Session::Phase::Match);
    for (int i = 0; i < 20; ++i) {
        frame();
    }

    // The other player pauses: its key is down for the polls answered in one frame.
    peer_->sample = net::kActionPause;
    frame();
    peer_->sample = 0;
    for (int i = 0; i < 10; ++i) {
        frame();
    }
    ASSERT_TRUE(form().controller->pause.paused());
    EXPECT_EQ(form().controller->pause.line(), "paused by the right player");
    // Held: nothing moves while the frames and polls go on.
    auto where = [this] {
        std::vector<double> at;
        for (const auto& unit : form().controller->units) {
            if (unit) {
                at.insert(at.end(), {unit->posX, unit->posY});
            }
        }
        return at;
    };
    const std::vector<double> held = where();
    ASSERT_FALSE(held.empty());
    for (int i = 0; i < 10; ++i) {
        frame();
    }
    ASSERT_EQ(session_->phase(), netplay::Session::Phase::Match);
    EXPECT_EQ(where(), held);

    // This side's P goes on for both: it travels as this player's pause bit.
    EXPECT_EQ(peer_->samplesSeen & net::kActionPause, 0);
    frameWith({DIK_P});
    for (int i = 0; i < 10; ++i) {
        frame();
    }
    EXPECT_NE(peer_->samplesSeen & net::kActionPause, 0);
    EXPECT_FALSE(form().controller->pause.paused());
    EXPECT_NE(where(), held);

    // This side's pause names the left player.
    frameWith({DIK_P});
    for (int i = 0; i < 10; ++i) {
        frame();
    }
    ASSERT_TRUE(form().controller->pause.paused());
    EXPECT_EQ(form().controller->pause.line(), "paused by the left player");
    EXPECT_TRUE(form().pausersNamed);

    // Back in the menu, a local match's pause is "paused" again.
    frameWith({DIK_ESCAPE});
    for (int i = 0; i < 30; ++i) {
        frame();
    }
    frameWith({DIK_SPACE});
    ASSERT_GE(framesUntilMenu(50), 0);
    EXPECT_FALSE(form().pausersNamed);
}

struct BrokenCase {
    const char* what;
    std::optional<uint32_t> dropAtFrame;
    std::optional<uint32_t> differAtFrame;
    bool silentAfter;  // the peer stops answering after 50 frames
    const char* message;
};

class BrokenMatchTest : public NetSessionTest, public ::testing::WithParamInterface<BrokenCase> {};

TEST_P(BrokenMatchTest, EndsOnTheEndScreenAndReturnsToTheMenu) {
    const BrokenCase& c = GetParam();
    start(true);
    peer_->connect();
    frame();
    peer_->dropAtFrame = c.dropAtFrame;
    peer_->differAtFrame = c.differAtFrame;
    chooseStart();
    ASSERT_NE(form().controller, nullptr);
    for (int i = 0; i < 50; ++i) {
        frame();
    }
    peer_->silent = c.silentAfter;
    const int32_t brokenAt = nowMs(*parts_.clock);
    bool sawEndScreen = false;
    bool back = false;
    for (int n = 0; n < 400 && !back; ++n) {
        frame();
        sawEndScreen = sawEndScreen || linked(form().endScreen.get());
        back = inMenu();
    }
    ASSERT_TRUE(back);
    EXPECT_TRUE(sawEndScreen);
    // A match whose other player is gone waits a minute for them to come back.
    const bool waits = c.differAtFrame == std::nullopt;
    EXPECT_LT(msBetween(brokenAt, nowMs(*parts_.clock)), 5000 + (waits ? 63000 : 0));
    EXPECT_TRUE(reported(c.message)) << session_->notice();
    EXPECT_EQ(session_->notice(), reports_[reports_.size() - 2]);
    EXPECT_FALSE(session_->connected());
    EXPECT_FALSE(form().rightRemote);
    EXPECT_FALSE(form().quitRequested);

    // The host goes on as a local game: its menu works, and start begins a local match.
    frameWith({DIK_RETURN});
    EXPECT_TRUE(linked(form().controller.get()));
    EXPECT_EQ(session_->phase(), netplay::Session::Phase::Idle);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BrokenMatchTest,
    ::testing::Values(BrokenCase{"dropped", 60, std::nullopt, false,
                                 "the other player did not come back within 60 seconds"},
                      BrokenCase{"silent", std::nullopt, std::nullopt, true,
                                 "the other player did not come back within 60 seconds"},
                      BrokenCase{"outOfStep", std::nullopt, 70, false,
                                 "the two games went out of step at frame 70"}),
    [](const ::testing::TestParamInfo<BrokenCase>& param) {
        return std::string(param.param.what);
    });

struct RefusalCase {
    const char* what;
    const char* version;
    uint64_t pack;
    const char* message;
};

class RefusedStartTest : public NetSessionTest,
                         public ::testing::WithParamInterface<RefusalCase> {};

// A joiner that cannot play with this host is told so as the two meet, not at "start!",
// and the host goes on listening with its menu as a local one.
TEST_P(RefusedStartTest, HostSaysWhichAsTheyMeet) {
    const RefusalCase& c = GetParam();
    start(true);
    peer_->answer.version = c.version;
    peer_->answer.packHash = c.pack;
    peer_->connect();
    frame();
    EXPECT_NE(session_->notice().find(c.message), std::string::npos) << session_->notice();
    ASSERT_EQ(peer_->refusals.size(), 1u);
    EXPECT_EQ(peer_->refusals[0].text, session_->notice());
    EXPECT_FALSE(session_->connected());
    EXPECT_FALSE(form().rightRemote);
    chooseStart();
    EXPECT_FALSE(peer_->hostHello.has_value());
    EXPECT_NE(form().controller, nullptr);  // a local match
}

INSTANTIATE_TEST_SUITE_P(Cases, RefusedStartTest,
                         ::testing::Values(RefusalCase{"version", "0.9.9", kPack, "version"},
                                           RefusalCase{"pack", kVersion, kPack ^ 1, "pack"}),
                         [](const ::testing::TestParamInfo<RefusalCase>& param) {
                             return std::string(param.param.what);
                         });

// "start!" while the joiner still shows its intro would greet a program that cannot answer
// yet: the host's menu says where the other player is, and "start!" says so until it waits.
TEST_F(NetSessionTest, HostStartsOnlyOnceTheJoinerWaits) {
    start(true);
    peer_->connect(true);
    frame();
    EXPECT_EQ(session_->statusLine(), "the other player is connected, still in the intro");
    EXPECT_TRUE(session_->notice().empty()) << session_->notice();  // the status line says it
    chooseStart();
    EXPECT_FALSE(peer_->hostHello.has_value());
    EXPECT_EQ(form().controller, nullptr);
    EXPECT_EQ(session_->notice(), "the other player is still in the intro");
    EXPECT_TRUE(inMenu());

    peer_->present(true);
    frame();
    EXPECT_EQ(session_->statusLine(), "the other player is connected");
    frameWith({DIK_RETURN});
    ASSERT_TRUE(peer_->hostHello.has_value());
    EXPECT_EQ(session_->phase(), netplay::Session::Phase::Match) << session_->notice();
}

TEST_F(NetSessionTest, AnUnreadablePacketIsRefusedAndTheHostGoesOn) {
    start(true);
    peer_->connect();
    frame();
    ASSERT_TRUE(form().rightRemote);
    peer_->inbox.push_back({net::TransportEvent::Kind::Packet, {0xEE, 1, 2, 3}});
    frame();
    EXPECT_NE(session_->notice().find("cannot be read"), std::string::npos) << session_->notice();
    EXPECT_FALSE(form().rightRemote);
    chooseStart();
    EXPECT_NE(form().controller, nullptr);  // a local match
    EXPECT_EQ(session_->phase(), netplay::Session::Phase::Idle);
}

// While the other player waits, the host tells it its menu settings, and again whenever they
// change; the right player is the other's, so it always travels as a human.
TEST_F(NetSessionTest, HostSendsItsSettingsWhileTheOtherWaits) {
    start(true);
    form().menu->warDays = 1500;  // far beyond a two-digit count, and still what is played
    form().menu->rightComputer = 1;
    frame();
    EXPECT_TRUE(peer_->lobbies.empty());  // nobody to send them to yet
    peer_->connect();
    frame();
    frame();
    ASSERT_EQ(peer_->lobbies.size(), 1u);
    std::optional<MatchSettings> sent = MatchSettings::decode(peer_->lobbies[0].settings);
    ASSERT_TRUE(sent.has_value());
    EXPECT_EQ(sent->warDays, 1500);
    EXPECT_FALSE(sent->rightComputer);
    frameWith({DIK_DOWN});
    frameWith({DIK_DOWN});
    frameWith({DIK_RIGHT});  // one more war day
    frame();
    ASSERT_EQ(peer_->lobbies.size(), 2u);
    sent = MatchSettings::decode(peer_->lobbies[1].settings);
    ASSERT_TRUE(sent.has_value());
    EXPECT_EQ(sent->warDays, 1501);
}

TEST_F(NetSessionTest, JoinerShowsTheHostsSettingsAndRefusesUnreadableOnes) {
    start(false);
    peer_->connect();
    frame();
    peer_->reply(net::Lobby{settings(true, 7, 9).encode()});
    frame();
    ASSERT_TRUE(session_->hostSettings().has_value());
    EXPECT_TRUE(session_->hostSettings()->leftComputer);
    EXPECT_EQ(session_->hostSettings()->warDays, 7);
    EXPECT_EQ(session_->hostSettings()->palmTrees, 9);
    EXPECT_EQ(form().controller, nullptr);

    peer_->reply(net::Lobby{{9, 9, 9}});
    frame();
    EXPECT_EQ(session_->notice(), "the other program sent settings that cannot be read");
    EXPECT_EQ(session_->phase(), netplay::Session::Phase::Alone);
}

TEST_F(NetSessionTest, JoinerWaitsThenPlaysTheHostsSettingsOnTheRight) {
    start(false);
    for (int i = 0; i < 3; ++i) {
        frameWith({DIK_DOWN});
    }
    EXPECT_EQ(form().menu->selected, 0);  // its own menu is not worked
    peer_->connect();
    frame();
    EXPECT_TRUE(session_->connected());

    peer_->reply(hostStarts(99, settings(false, 7, 9).encode()));
    frame();
    ASSERT_NE(form().controller, nullptr);
    EXPECT_EQ(form().controller->settings, settings(false, 7, 9));
    EXPECT_EQ(form().controller->players[0]->palmCount(), 9);
    EXPECT_EQ(form().menu->warDays, 5);  // its own menu is left as it was
    EXPECT_EQ(session_->phase(), netplay::Session::Phase::Match);

    // This machine's up key (either side's) moves the right side's plane.
    peer_->sample = 0;
    keys().press(DIK_W);
    for (int i = 0; i < 10; ++i) {
        frame();
    }
    EXPECT_TRUE(dx()->input->keyDown(net::sideKeys()[net::kRight][2][0]));
    EXPECT_FALSE(dx()->input->keyDown(DIK_W));
    keys().releaseAll();
}

// Two programs reach "start!" after different histories (intros cut short or not, minutes in
// the menu): from there on their games must be the same, frame for frame.
TEST_F(NetSessionTest, JoinersWithDifferentPastsPlayTheSameMatch) {
    std::vector<uint64_t> runs[2];
    for (int run = 0; run < 2; ++run) {
        if (run == 1) {
            freshProgram();
        }
        start(false);
        for (int i = 0; i < 3 + 5 * run; ++i) {
            frame();
        }
        peer_->connect();
        frame();
        peer_->reply(hostStarts(1234, settings(true, 3, 4).encode()));
        frame();  // "start!": the phase intro and the wait for released keys
        ASSERT_EQ(session_->phase(), netplay::Session::Phase::Match) << session_->notice();
        for (int i = 0; i < 200; ++i) {
            peer_->sample = (i / 7) % 3 == 0 ? net::kActionUp | net::kActionFire : 0;
            keys().held.fill(0);
            keys().held[(i / 11) % 2 == 0 ? DIK_UP : DIK_RSHIFT] = 0x80;
            frame();
        }
        ASSERT_EQ(session_->phase(), netplay::Session::Phase::Match) << session_->notice();
        runs[run] = peer_->hashes;
    }
    ASSERT_GE(runs[0].size(), 200u);
    EXPECT_EQ(runs[0], runs[1]);
}

// The joiner introduces itself once it waits; a host that turns it away has the last word,
// not the lost connection that follows.
TEST_F(NetSessionTest, JoinerSaysItWaitsAndKeepsTheHostsRefusal) {
    start(false);
    peer_->connect();
    frame();
    frame();
    ASSERT_EQ(peer_->presences.size(), 1u);
    EXPECT_TRUE(peer_->presences[0].waiting);
    EXPECT_EQ(peer_->presences[0].version, kVersion);
    EXPECT_EQ(peer_->presences[0].packHash, kPack);

    const std::string refusal = "this host is already playing with someone else";
    peer_->reply(net::Refusal{net::RefusalReason::SessionFull, refusal});
    peer_->inbox.push_back({net::TransportEvent::Kind::Lost, {}});
    frame();
    frame();
    EXPECT_EQ(session_->phase(), netplay::Session::Phase::Alone);
    EXPECT_EQ(session_->notice(), refusal);
}

TEST_F(NetSessionTest, JoinerThatCannotReachTheHostPlaysAlone) {
    start(false);
    frame();
    peer_->inbox.push_back({net::TransportEvent::Kind::Lost, {}});
    frame();
    EXPECT_EQ(session_->phase(), netplay::Session::Phase::Alone);
    EXPECT_EQ(session_->notice(), "the host could not be reached");
    chooseStart();
    EXPECT_NE(form().controller, nullptr);
}

// Over the real transport on loopback: while one player is connected, a third program that
// tries to join is turned away, and the host's menu says so and goes on with its player.
TEST_F(NetSessionTest, AThirdProgramIsTurnedAwayOverTheRealTransport) {
    std::string error;
    std::unique_ptr<net::EnetTransport> listening = net::EnetTransport::host(0, error, "127.0.0.1");
    ASSERT_NE(listening, nullptr) << error;
    const uint16_t port = listening->port();
    netplay::Setup setup;
    setup.hosting = true;
    setup.enet = listening.get();
    setup.port = port;
    setup.transport = std::move(listening);
    setup.version = kVersion;
    setup.packHash = kPack;
    setup.report = [this](const std::string& line) { reports_.push_back(line); };
    session_ = std::make_unique<netplay::Session>(std::move(setup), parts_.platform);
    loadWithoutIntro();
    session_->attach(form());

    const auto until = [&](const std::function<bool()>& done, net::EnetTransport& a,
                           net::EnetTransport* b) {
        for (int i = 0; i < 500 && !done(); ++i) {
            frame();
            while (a.receive()) {
            }
            while (b != nullptr && b->receive()) {
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(4));
        }
        return done();
    };
    std::unique_ptr<net::EnetTransport> first =
        net::EnetTransport::join({"127.0.0.1", port}, error);
    ASSERT_NE(first, nullptr) << error;
    ASSERT_TRUE(until([&] { return form().rightRemote; }, *first, nullptr));

    std::unique_ptr<net::EnetTransport> third =
        net::EnetTransport::join({"127.0.0.1", port}, error);
    ASSERT_NE(third, nullptr) << error;
    ASSERT_TRUE(until([&] { return reported("turned away"); }, *first, third.get()))
        << session_->notice();
    EXPECT_TRUE(form().rightRemote);
    EXPECT_TRUE(session_->connected());
    EXPECT_TRUE(first->connected());
    EXPECT_TRUE(inMenu());
}

// Match after match with the next "start!" at once and keys pressed on both sides through
// each match: every match ends where it should, and none leaves the session broken.
TEST_F(NetSessionTest, AHundredMatchesInARowWithKeysPressedThroughEach) {
    start(true);
    peer_->connect();
    frame();
    const std::vector<uint8_t> held = {net::sideKeys()[net::kLeft][0][0], DIK_SPACE};
    for (int match = 1; match <= 100; ++match) {
        // "start!" from wherever the menu's cursor was left.
        for (int i = 0; i < MMenu::lineCount && form().menu->selected != MMenu::lineCount - 1;
             ++i) {
            frameWith({DIK_DOWN});
        }
        frameWith({DIK_RETURN});
        ASSERT_EQ(session_->phase(), netplay::Session::Phase::Match) << "match " << match;
        peer_->sample = static_cast<uint8_t>(match % 2 == 0 ? net::kActionUp : 0);
        for (int i = 0; i < 20; ++i) {
            frameWith(held);
        }
        // The other player lets go (the end screen waits for every key to be up); Escape
        // ends the match, and a key on the end screen leads back to the menu.
        peer_->sample = 0;
        frameWith({DIK_ESCAPE});
        for (int i = 0; i < 30; ++i) {
            frame();
        }
        ASSERT_TRUE(linked(form().endScreen.get())) << "match " << match;
        frameWith({DIK_SPACE});
        ASSERT_GE(framesUntilMenu(50), 0) << "match " << match << ": " << session_->notice();
        ASSERT_EQ(session_->phase(), netplay::Session::Phase::Idle) << "match " << match;
        ASSERT_TRUE(session_->connected()) << "match " << match << ": " << session_->notice();
        ASSERT_EQ(session_->matchesPlayed(), match);
        ASSERT_FALSE(reported("lost")) << "match " << match;
        ASSERT_FALSE(reported("out of step")) << "match " << match;
    }
    EXPECT_EQ(peer_->refusals.size(), 0u);
}

// The joiner's side of the same: the host greets for the next match the moment it leaves its
// end screen, while the joiner still plays the last polls of the match; the greeting waits for
// them, and the next match starts from it.
TEST_F(NetSessionTest, AHundredMatchesInARowOnTheJoinersSideWithKeysPressedThroughEach) {
    start(false);
    peer_->connect();
    frame();
    peer_->reply(hostStarts(5000, settings(false, 5, 3).encode()));
    const std::vector<uint8_t> held = {net::sideKeys()[net::kRight][2][1], DIK_RSHIFT};
    for (int match = 1; match <= 100; ++match) {
        frame();
        ASSERT_EQ(session_->phase(), netplay::Session::Phase::Match)
            << "match " << match << ": " << session_->notice();
        ASSERT_EQ(peer_->joinerHellos.size(), static_cast<std::size_t>(match));
        peer_->sample = static_cast<uint8_t>(match % 2 == 0 ? net::kActionUp : 0);
        for (int i = 0; i < 20; ++i) {
            frameWith(held);
        }
        peer_->sample = 0;
        frameWith({DIK_ESCAPE});
        for (int i = 0; i < 30; ++i) {
            frame();
        }
        ASSERT_TRUE(linked(form().endScreen.get())) << "match " << match;
        peer_->nextGreeting =
            hostStarts(5000 + static_cast<uint32_t>(match), settings(false, 5, 3).encode());
        frameWith({DIK_SPACE});
        ASSERT_GE(framesUntilMenu(50), 0) << "match " << match << ": " << session_->notice();
        ASSERT_FALSE(peer_->nextGreeting.has_value()) << "match " << match;
        ASSERT_EQ(session_->matchesPlayed(), match);
        ASSERT_TRUE(session_->connected()) << "match " << match << ": " << session_->notice();
        ASSERT_FALSE(reported("lost")) << "match " << match;
        ASSERT_FALSE(reported("out of step")) << "match " << match;
        ASSERT_FALSE(reported("greeting")) << "match " << match;
    }
    EXPECT_EQ(peer_->refusals.size(), 0u);
}

// The line over a page held for the other player is white with a dark copy under it, so
// that it reads over white clouds as well as over the sky.
TEST_F(NetSessionTest, TheWaitingLineReadsOnALightBackground) {
    start(true);
    frame();
    dx()->backBuffer->fill(nullptr, 0xFFFFFF);
    netplay::showLate(form());
    int dark = 0;
    for (int y = 445; y < 475; ++y) {
        for (int x = 150; x < 490; ++x) {
            dark += shown(x, y) < 0x4000 ? 1 : 0;
        }
    }
    EXPECT_GT(dark, 100);
}

// A host on the real transport: its menu line says where a friend can join, the machine's
// own addresses (at most two) with the port it listens on.
TEST_F(NetSessionTest, TheHostsLineSaysWhereToJoin) {
    std::string error;
    std::unique_ptr<net::EnetTransport> listening = net::EnetTransport::host(0, error, "127.0.0.1");
    ASSERT_NE(listening, nullptr) << error;
    const std::string port = std::to_string(listening->port());
    netplay::Setup setup;
    setup.hosting = true;
    setup.enet = listening.get();
    setup.port = listening->port();
    setup.transport = std::move(listening);
    setup.version = kVersion;
    setup.packHash = kPack;
    const netplay::Session hosting(std::move(setup), parts_.platform);
    const std::vector<std::string> addresses = net::localAddresses();
    if (addresses.empty()) {
        EXPECT_EQ(hosting.statusLine(), "waiting for the other player on port " + port);
        return;
    }
    std::string expected = "waiting for the other player at " + addresses[0] + ":" + port;
    if (addresses.size() > 1) {
        expected += " or " + addresses[1] + ":" + port;
    }
    EXPECT_EQ(hosting.statusLine(), expected);
}

// A joiner that quits on its waiting screen is gone from the host at once, not only once
// the silence limit has passed.
TEST_F(NetSessionTest, AJoinersQuitIsHeardByTheHostAtOnce) {
    std::string error;
    std::unique_ptr<net::EnetTransport> host = net::EnetTransport::host(0, error, "127.0.0.1");
    ASSERT_NE(host, nullptr) << error;
    std::unique_ptr<net::EnetTransport> joining =
        net::EnetTransport::join({"127.0.0.1", host->port()}, error);
    ASSERT_NE(joining, nullptr) << error;
    netplay::Setup setup;
    setup.enet = joining.get();
    setup.transport = std::move(joining);
    setup.version = kVersion;
    setup.packHash = kPack;
    session_ = std::make_unique<netplay::Session>(std::move(setup), parts_.platform);
    loadWithoutIntro();
    session_->attach(form());

    bool presence = false;
    for (int i = 0; i < 500 && !presence; ++i) {
        frame();
        while (std::optional<net::TransportEvent> event = host->receive()) {
            presence = presence || event->kind == net::TransportEvent::Kind::Packet;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(4));
    }
    ASSERT_TRUE(presence) << "the joiner never said it was there";

    keys().queue({{DIK_ESCAPE}, {}, {DIK_Y}, {}});
    dx()->input->poll();
    frame();
    ASSERT_TRUE(form().quitRequested);
    const auto quitAt = std::chrono::steady_clock::now();
    bool lost = false;
    for (int i = 0; i < 1000 && !lost; ++i) {
        while (std::optional<net::TransportEvent> event = host->receive()) {
            lost = lost || event->kind == net::TransportEvent::Kind::Lost;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(lost);
    EXPECT_LT(std::chrono::steady_clock::now() - quitAt, std::chrono::milliseconds(500));
}

}  // namespace
