// Two real programs, each in its own X server, playing one match over the network: one hosts,
// the other joins, over loopback, through the relay, through a match server of this build or
// from homes behind routers. The fixture starts them, brings them into a match and plays it to
// the end screen; the free helpers below find ports, wait for a program's words and run the
// programs next to the game.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tests/e2e/E2eHarness.h"
#include "tests/e2e/E2eScreen.h"
#include "tests/netns/Netns.h"

namespace e2e {

// `count` UDP ports on loopback that nothing uses now, chosen by the kernel; fewer (and a
// failure) when the kernel has none to give.
std::vector<int> freeUdpPorts(int count);

// Waits for `text` in the program's output, calling `nudge` about every 700 ms meanwhile.
bool waitForOutput(Game& game, const std::string& text, int timeoutMs,
                   const std::function<void()>& nudge = nullptr);

// The whole file at `path`; empty when it cannot be read.
std::vector<char> fileBytes(const std::string& path);

// The code a host read out on its output ("match code ABC-DEF"), or "".
std::string codeIn(const std::string& output);

// One of the programs next to the game, with `args`, its output in `log`: its exit code and
// what it said.
std::pair<int, std::string> runTool(const std::string& tool, const std::vector<std::string>& args,
                                    const std::string& log);

class E2eNetTest : public ::testing::Test {
protected:
    void SetUp() override;

    bool menuOnLine(const Page& shot, int line) const { return screens_.menuOnLine(line)(shot); }

    // For a failure message: the program's state and, in words, what its screen shows.
    std::string state(Game& game, const XServer& x) const {
        return game.state(x) + "\nthe screen shows " + screens_.describe(x.screenshot());
    }

    // The joining program before a match: the sky and sea layers (not the flat sky of the
    // exit question), neither title nor menu.
    bool joinerWaiting(const Page& shot) const;

    // Both programs through their intros and connected; the host's menu on "start!", then
    // the match started. `joinPort` is where the joiner connects (the relay's, or the host's).
    // With `journals`, both record their matches there (host.cvr, join.cvr).
    void startMatch(int hostPort, int joinPort, const std::string& journals = "");

    // Both programs started: through their intros and connected, then the host's "start!".
    void connectAndStart();

    // The joiner, started without an option: through its intro to the menu, F1, the code
    // typed on the join line, and Return.
    void typeOnTheNetworkScreen(const std::string& code);

    // The joiner's Escape ends the match on both; a key on each end screen leads back.
    void playToTheEnd();

    // The match server of this build on a free port of loopback (`serverAt_`) for as long as
    // the test runs, and a free port for the host (`hostPort_`).
    void startLoopbackServer();

    // The host (`name`) on `hostPort_`, its match registered with `serverAt_`, `more` on its
    // command line: the match code it reads out, or "" with a failure.
    std::string startHostWithACode(const std::string& name,
                                   const std::vector<std::string>& more = {});

    // The link between the two goes dark for `seconds` in the middle of a match (the relay's
    // blackout): both hold the match, the joiner calls again, and once the link is back the
    // match plays on to its end, both journals the same and whole; a program that joins the
    // waiting host meanwhile is turned away. Past the countdown the match ends on both and both
    // are back in their menus.
    void blackout(int seconds, bool resumes, bool withStranger = false);

    // The joiner killed in the middle of a match and started again the same way: with the seat
    // it kept on disk it takes its place back, plays the match so far fast, and the two play on
    // to the end screen with the same points and the same journal, which replays. The host runs
    // with `hostArgs`; `joinArgs` (asked for once the host runs) say where the joiner finds it.
    // Each runs in the network namespace named (none: on loopback).
    void seatTakenBack(const std::vector<std::string>& hostArgs,
                       const std::function<std::vector<std::string>()>& joinArgs,
                       const std::string& hostNetns = "", const std::string& joinNetns = "");

    // The joiner behind a router that changes its port for every destination: no punch gets
    // through, the match goes through the server's relay. The server runs in "srv" as long as
    // the result; both programs record their journals in `dir`.
    std::unique_ptr<netns::Process> startRelayedMatch(netns::Topology& net, const std::string& dir);

    GameScreens screens_;
    std::unique_ptr<XServer> hostX_;
    std::unique_ptr<XServer> joinX_;
    std::unique_ptr<Game> host_;
    std::unique_ptr<Game> joiner_;
    // Last, so that it goes before the programs that found each other through it.
    std::unique_ptr<Child> server_;
    int hostPort_ = 0;
    std::string serverAt_;
};

}  // namespace e2e
