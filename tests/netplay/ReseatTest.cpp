// A joining program that goes down in the middle of a match and is started again the same way
// takes its seat back: it finds the seat it kept on disk, the host sends it the match so far,
// it plays that and goes on in lockstep, writing the journal of the whole match. A program
// without the secret is turned away; a kept seat that cannot be used is passed over.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "engine/net/Messages.h"
#include "game/netplay/ClockMs.h"
#include "game/netplay/SeatFile.h"
#include "game/netplay/Session.h"
#include "platform/KeyCodes.h"
#include "tests/netplay/NetSessionFixture.h"

namespace {

namespace fs = std::filesystem;
using sessiontest::NetSessionTest;

constexpr const char* kHost = "192.0.2.7:28461";
constexpr uint32_t kSeed = 777;
const net::SeatSecret kSecret{9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 11, 12, 13, 14, 15, 16};

std::string contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class ReseatTest : public NetSessionTest {
protected:
    ReseatTest()
        : folder_(fs::temp_directory_path() / ("corvana-reseat-test-" + std::to_string(getpid()))) {
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    ~ReseatTest() override { fs::remove_all(folder_); }

    fs::path seatPath() const { return folder_ / "state" / "corvana" / "seat"; }
    // The joiner's setup: its seat kept in the test's folder, its match written to `journal`.
    void joinerKeeps(const std::string& journal) {
        configure_ = [this, journal](netplay::Setup& setup) {
            setup.seatFile = seatPath().string();
            setup.joinedAs = kHost;
            setup.journalPath = journal.empty() ? std::string() : (folder_ / journal).string();
        };
    }
    // A new program in place of the last one; with `keptSeat`, the last one went down without
    // a word (as under kill -9) and left its seat on disk as `keptSeat`.
    void startAgain(const std::string& keptSeat = "") {
        freshProgram();
        if (!keptSeat.empty()) {
            fs::create_directories(seatPath().parent_path());
            std::ofstream(seatPath(), std::ios::binary) << keptSeat;
        }
        start(false);
    }
    void joinerStartsMatch() {
        peer_->connect();
        frame();
        peer_->seat = kSecret;
        peer_->reply(net::Seat{kSecret});
        peer_->reply(hostStarts(kSeed, settings(false, 3, 4).encode()));
        frame();
        ASSERT_EQ(session_->phase(), netplay::Session::Phase::Match) << session_->notice();
    }
    void play(int frames) {
        for (int i = 0; i < frames; ++i) {
            frame();
            ASSERT_EQ(session_->phase(), netplay::Session::Phase::Match) << session_->notice();
        }
    }
    int reportsWith(const std::string& part) const {
        int n = 0;
        for (const std::string& line : reports_) {
            n += line.find(part) != std::string::npos ? 1 : 0;
        }
        return n;
    }

    // The host's record of a match played as joinerStartsMatch() begins it: `polls` polls of
    // the host's sample against no keys, and the states `states`.
    std::vector<net::Message> recordOf(uint32_t polls, const std::vector<uint64_t>& states) const {
        std::vector<net::Message> record{hostStarts(kSeed, settings(false, 3, 4).encode())};
        for (uint32_t at = 0; at < polls; at += net::kMaxPollsPerRun) {
            const uint32_t n = std::min<uint32_t>(polls - at, net::kMaxPollsPerRun);
            record.emplace_back(net::PollRun{at, std::vector<uint8_t>(n, peer_->sample),
                                             std::vector<uint8_t>(n, 0)});
        }
        for (std::size_t at = 0; at < states.size(); at += net::kMaxHashesPerRun) {
            const std::size_t n = std::min(states.size() - at, net::kMaxHashesPerRun);
            record.emplace_back(
                net::HashRun{static_cast<uint32_t>(at),
                             {states.begin() + static_cast<std::ptrdiff_t>(at),
                              states.begin() + static_cast<std::ptrdiff_t>(at + n)}});
        }
        return record;
    }

    fs::path folder_;
};

// The joiner's program goes down 60 frames into the match and is started again: it takes its
// seat with the secret it kept, plays the host's record of those frames, checks each against
// the host's state and plays on. Its journal is that of a match never interrupted.
TEST_F(ReseatTest, JoinerStartedAgainPlaysTheMatchSoFarAndWritesTheSameJournal) {
    constexpr int kFrames = 150;
    constexpr int kDownAt = 60;
    // The match played through once, for its journal.
    joinerKeeps("whole.journal");
    start(false);
    joinerStartsMatch();
    // The seat is on disk while the match is played, for the owner's eyes alone.
    struct stat info {};
    ASSERT_EQ(::stat(seatPath().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777u, 0600u);
    std::string note;
    const std::optional<netplay::seatfile::Seat> kept =
        netplay::seatfile::load(seatPath().string(), kHost, note);
    ASSERT_TRUE(kept.has_value()) << note;
    EXPECT_EQ(kept->match, kSeed);
    EXPECT_EQ(kept->secret, kSecret);
    play(kFrames);
    const std::map<uint32_t, uint64_t> whole = peer_->states;
    endWithEscape();
    EXPECT_FALSE(fs::exists(seatPath()));  // the match is over: nothing to come back to

    // Again, and the program goes down at frame 60 with its seat on disk.
    joinerKeeps("lost.journal");
    startAgain();
    joinerStartsMatch();
    play(kDownAt);
    const uint32_t polls = session_->lockstep()->poll();
    const std::map<uint32_t, uint64_t> played = peer_->states;
    const std::string seat = contents(seatPath());
    ASSERT_FALSE(seat.empty());

    joinerKeeps("again.journal");
    startAgain(seat);
    // The host holds the match: its record is the polls and states played so far.
    std::vector<net::Message> record{hostStarts(kSeed, settings(false, 3, 4).encode())};
    for (uint32_t at = 0; at < polls; at += net::kMaxPollsPerRun) {
        const uint32_t n = std::min<uint32_t>(polls - at, net::kMaxPollsPerRun);
        record.emplace_back(
            net::PollRun{at, std::vector<uint8_t>(n, peer_->sample), std::vector<uint8_t>(n, 0)});
    }
    std::vector<uint64_t> states;
    for (const auto& [frameNumber, hash] : played) {
        ASSERT_EQ(frameNumber, states.size());
        states.push_back(hash);
    }
    for (std::size_t at = 0; at < states.size(); at += net::kMaxHashesPerRun) {
        const std::size_t n = std::min(states.size() - at, net::kMaxHashesPerRun);
        record.emplace_back(net::HashRun{static_cast<uint32_t>(at),
                                         {states.begin() + static_cast<std::ptrdiff_t>(at),
                                          states.begin() + static_cast<std::ptrdiff_t>(at + n)}});
    }
    peer_->seat = kSecret;
    peer_->matchSoFar = record;
    peer_->answeredMatch = kSeed;
    peer_->answeredTo = polls;  // the host has its own inputs from here on to send
    peer_->connect();
    frame();  // asks for the seat, and takes it with the host's answer
    EXPECT_TRUE(peer_->presences.empty());  // not a joiner looking for a new match
    ASSERT_EQ(peer_->rejoins.size(), 1u);
    EXPECT_EQ(peer_->rejoins[0].match, kSeed);
    EXPECT_EQ(peer_->rejoins[0].secret, kSecret);
    EXPECT_TRUE(peer_->rejoins[0].fromStart);
    ASSERT_EQ(session_->phase(), netplay::Session::Phase::Match) << session_->notice();
    play(kFrames);
    EXPECT_TRUE(reported("caught up with the match"));
    // The lockstep took over where the record ends, and compares from there on.
    ASSERT_FALSE(peer_->states.empty());
    EXPECT_EQ(peer_->states.begin()->first, states.size());
    for (const auto& [frameNumber, hash] : peer_->states) {
        ASSERT_TRUE(whole.count(frameNumber)) << frameNumber;
        EXPECT_EQ(whole.at(frameNumber), hash) << "frame " << frameNumber;
    }
    endWithEscape();
    EXPECT_FALSE(fs::exists(seatPath()));
    // The host knew this seat's program waiting before the match; saying so again as the
    // match ends reaches a host still on its end screen, which takes it for a greeting.
    for (int i = 0; i < 5; ++i) {
        frame();
    }
    EXPECT_TRUE(peer_->presences.empty());
    const std::string first = contents(folder_ / "whole.journal");
    ASSERT_FALSE(first.empty());
    EXPECT_TRUE(first == contents(folder_ / "again.journal"));
}

// The host whose joiner was started again sends it the match so far, then its seat, waits
// while the joiner plays that (longer than a silence), and the match plays on with the states
// of a match never interrupted; with another secret a program gets neither, and the host goes
// on waiting.
TEST_F(ReseatTest, HostSendsTheMatchSoFarOnlyToTheSeatsOwnProgram) {
    const std::map<uint32_t, uint64_t> whole = hostsFirstMatch();
    const std::map<uint32_t, uint64_t> resumed = hostsFirstMatch([&] {
        peer_->dropAtFrame = 60;
        peer_->awayMs = 3000;
        peer_->comeBackRestarted = true;
        peer_->comeBackAs = net::Rejoin{4242, net::SeatSecret{1, 2, 3}, true};
        peer_->retryAfterMs = 1000;
        peer_->catchUpMs = 3 * net::kSilenceLimitMs;
    });
    ASSERT_EQ(peer_->refusals.size(), 1u);
    EXPECT_EQ(peer_->refusals[0].reason, net::RefusalReason::NotYourSeat);
    ASSERT_EQ(peer_->rejoins.size(), 0u);  // the host does not ask: it is asked
    ASSERT_EQ(peer_->seatsGiven.size(), 1u);
    EXPECT_EQ(peer_->seatsGiven[0], peer_->seat);
    EXPECT_TRUE(reported("started again"));
    EXPECT_EQ(session_->lockstep()->stats().interruptions, 1u);  // the catching up is none
    // The record: the match's greeting, then every poll and every state so far, once.
    ASSERT_FALSE(peer_->matchGot.empty());
    const auto* start = std::get_if<net::Hello>(&peer_->matchGot[0]);
    ASSERT_NE(start, nullptr);
    EXPECT_EQ(start->seed, 4242u);
    EXPECT_TRUE(start->fromHost);
    std::size_t polls = 0;
    std::vector<uint64_t> states;
    for (std::size_t i = 1; i < peer_->matchGot.size(); ++i) {
        if (const auto* run = std::get_if<net::PollRun>(&peer_->matchGot[i])) {
            EXPECT_EQ(run->firstPoll, polls);
            polls += run->left.size();
        } else if (const auto* hashes = std::get_if<net::HashRun>(&peer_->matchGot[i])) {
            EXPECT_EQ(hashes->firstFrame, states.size());
            states.insert(states.end(), hashes->hashes.begin(), hashes->hashes.end());
        } else {
            ADD_FAILURE() << "message " << i << " is not part of a record";
        }
    }
    EXPECT_GE(states.size(), 60u);
    EXPECT_GE(polls, states.size());
    for (std::size_t f = 0; f < states.size(); ++f) {
        EXPECT_EQ(states[f], whole.at(static_cast<uint32_t>(f))) << "frame " << f;
    }
    // After the seat, the states are compared from where the record ends.
    ASSERT_FALSE(resumed.empty());
    EXPECT_EQ(resumed.begin()->first, states.size());
    expectSameStates(whole, resumed);
}

// A joiner started again whose game comes out otherwise than the host's record breaks the
// match off at that frame: the record's states are the host's, already compared, and the
// lockstep is given none of them.
TEST_F(ReseatTest, JoinerStartedAgainOutOfStepWithTheMatchSoFarBreaksOff) {
    constexpr int kDownAt = 40;
    constexpr std::size_t kOtherwise = 25;
    joinerKeeps("");
    start(false);
    joinerStartsMatch();
    play(kDownAt);
    const uint32_t polls = session_->lockstep()->poll();
    std::vector<uint64_t> states;
    for (const auto& [frameNumber, hash] : peer_->states) {
        ASSERT_EQ(frameNumber, states.size());
        states.push_back(hash);
    }
    ASSERT_GT(states.size(), kOtherwise);
    states[kOtherwise] ^= 1;
    const std::string seat = contents(seatPath());

    startAgain(seat);
    peer_->seat = kSecret;
    peer_->matchSoFar = recordOf(polls, states);
    peer_->answeredMatch = kSeed;
    peer_->answeredTo = polls;
    peer_->connect();
    frame();
    ASSERT_EQ(session_->phase(), netplay::Session::Phase::Match) << session_->notice();
    for (int i = 0; i < 2 * kDownAt && session_->phase() == netplay::Session::Phase::Match; ++i) {
        frame();
    }
    EXPECT_NE(session_->phase(), netplay::Session::Phase::Match);
    EXPECT_EQ(session_->notice(), "this program went out of step with the match so far at frame " +
                                      std::to_string(kOtherwise));
    EXPECT_TRUE(peer_->states.empty());
}

// A kept seat that cannot be used is passed over with one line, and the program joins as any
// other: it asks for no seat and introduces itself.
TEST_F(ReseatTest, AKeptSeatThatCannotBeUsedIsPassedOver) {
    const struct {
        const char* what;
        std::string text;
        const char* line;
    } cases[] = {
        {"damaged", "corvana seat 1\nhost 192.0.2.7:28461\nmatch 7x7\nsecret 00\n", "damaged"},
        {"not a seat", std::string(5000, 'x'), "not a seat"},
        {"cut short", "corvana seat 1\nhost 192.0.2.7:28461\n", "damaged"},
        {"another host",
         "corvana seat 1\nhost 198.51.100.1\nmatch 7\nsecret 000102030405060708090a0b0c0d0e0f\n",
         "for the match with 198.51.100.1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        reports_.clear();
        fs::create_directories(seatPath().parent_path());
        std::ofstream(seatPath(), std::ios::binary | std::ios::trunc) << c.text;
        joinerKeeps("");
        startAgain();
        peer_->connect();
        frame();
        EXPECT_EQ(reportsWith("is ignored"), 1);
        EXPECT_EQ(reportsWith(c.line), 1);
        EXPECT_TRUE(peer_->rejoins.empty());
        EXPECT_FALSE(peer_->presences.empty());
        EXPECT_EQ(session_->phase(), netplay::Session::Phase::Idle) << session_->notice();
    }
}

}  // namespace
