// Two programs playing one match in lockstep at the level of keyboard polls: every poll on
// both sides yields the same merged key state, the left side's actions from the host and the
// right side's from the joiner. Each side sends its own sample a few polls ahead (the input
// delay), so the other's usually arrives before it is needed; the delay follows the measured
// round trip and changes only by sending one local sample twice or not at all, so each poll
// gets exactly one sample from each side. Every frame's state hash is compared with the
// other side's, and a silent peer ends the session after a bounded time.
//
// Pure logic: the connection and the clock come from outside, nothing here blocks.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/net/KeySamples.h"
#include "engine/net/Messages.h"
#include "engine/net/Transport.h"

namespace net {

struct LockstepConfig {
    int initialDelay = 2;  // polls; both sides start with it
    int minDelay = 1;
    int maxDelay = 8;
    int delayHoldPolls = 30;     // the wanted delay must hold this long before a change
    uint32_t marginMs = 8;       // added to half the round trip when choosing the delay
    uint32_t pingEveryMs = 250;  // round-trip probes, which also keep a quiet link alive
    uint32_t silenceLimitMs =
        kSilenceLimitMs;          // the other side is gone after this long without a word
    uint32_t lateNoticeMs = 500;  // a late input shows "waiting for the other player" after
    uint32_t stallMs = 100;       // a wait this long counts as a stall in the summary
    uint32_t match = 0;           // the match's seed, which every input carries
    // The interval of the regular polls (a frame) when the caller knows it; 0: measured.
    // Loops that wait for a key poll at the pace the round trip allows, and measuring them
    // would shrink the delay exactly where the frames then need it.
    uint32_t pollMs = 0;
    // With it, silence and a lost connection interrupt the session instead of ending it: it
    // waits, reading and sending nothing, until resume() (a new connection to the same other
    // program) or leave().
    bool resumable = false;
    // Where the session starts: a program started again takes its seat in a match that is
    // this far in (it played the polls and frames before from the host's record).
    uint32_t firstPoll = 0;
    uint32_t firstFrame = 0;
};

enum class EndReason {
    None,
    Lost,       // the transport lost the connection
    Silent,     // nothing heard for silenceLimitMs
    OutOfStep,  // the state hashes differ
    Malformed,  // the other side sent something unreadable or impossible
    Refused,    // the other side refused to go on
    Left,       // the other side said goodbye
    Closed,     // this side ended it (leave())
};

struct LockstepStats {
    uint32_t polls = 0;
    uint32_t frames = 0;          // frames played (states this side submitted)
    uint32_t framesCompared = 0;  // of those, compared with the other side's state
    int delay = 0;
    int maxDelay = 0;
    int delayChanges = 0;
    uint32_t roundTripMs = 0;
    uint32_t stalls = 0;
    uint32_t longestWaitMs = 0;
    uint64_t bytesSent = 0;
    uint64_t bytesReceived = 0;
    uint32_t interruptions = 0;
    std::vector<uint32_t> interruptionMs;  // the first kMaxInterruptionsKept, as they lasted
};

constexpr std::size_t kMaxInterruptionsKept = 8;

class Lockstep final {
public:
    enum class Status { Ready, Waiting, Ended };
    using Clock = std::function<uint64_t()>;  // milliseconds, never going back

    Lockstep(Side side, Transport& transport, Clock clock, LockstepConfig config = {});

    // Hands this side's sample for the current poll over. Once per poll, before advance().
    void submit(uint8_t sample);
    // Reads what arrived and finishes the current poll when both samples are there: Ready
    // (merged() holds the poll's key state and the next poll may be submitted), Waiting, or
    // Ended. Call again while Waiting.
    Status advance();
    // Reads what arrived without trying to finish a poll (between polls, at a frame's end).
    void pump();

    // This side's state hash for a frame, frames counted up from 0 without gaps.
    void submitHash(uint32_t frame, uint64_t hash);
    // Ends the session from this side, telling the other.
    void leave(GoodbyeReason reason);

    // True while a resumable session has lost the other program (see LockstepConfig).
    bool interrupted() const { return interruptedSinceMs_.has_value(); }
    // How long the current interruption has lasted, in milliseconds (0 when none).
    uint64_t interruptedForMs() const;
    // The transport reaches the same other program again: everything it may have missed
    // (this side's latest samples and the states it has not confirmed) goes again, and the
    // session goes on where it stopped. The other side does the same, so nothing is lost.
    void resume();
    // As resume(), when the other program was started again: it has none of what the old one
    // sent or played, and begins at this side's current poll and frame (see
    // LockstepConfig::firstPoll), having checked the frames before against the record it was
    // sent. What the old program sent for later polls and frames is forgotten. Until its first
    // state arrives a wait for its input is not taken for silence: it is still playing the
    // record (its probes show it is there).
    void resumeAfresh();

    // True from resumeAfresh() until the new program's first state (see there).
    bool peerCatchingUp() const { return peerCatchingUp_; }
    const KeyState& merged() const { return merged_; }
    uint8_t lastLeftSample() const { return lastSamples_[kLeft]; }
    uint8_t lastRightSample() const { return lastSamples_[kRight]; }
    uint32_t poll() const { return nextPoll_; }  // the poll being played
    int delay() const { return delay_; }
    bool submitted() const { return submitted_; }
    // True once the current poll has waited lateNoticeMs for the other side.
    bool showWaiting() const;

    bool ended() const { return end_ != EndReason::None; }
    EndReason endReason() const { return end_; }
    // One line for the player, set when the session ended.
    const std::string& endMessage() const { return endMessage_; }
    std::optional<uint32_t> outOfStepFrame() const { return outOfStepFrame_; }

    const LockstepStats& stats() const { return stats_; }
    // The one-line summary printed when a network session ends.
    std::string summary() const;
    // "N interruptions (how long each lasted)", for the summary.
    std::string interruptionsLine() const;
    // The joining side: the host's greeting for its next match, which can arrive while this
    // side still plays the last polls of this one. Everything the host played comes before
    // it, so reading stops there and the greeting waits here for whoever greets next.
    std::optional<TransportEvent> takeGreeting() { return std::exchange(greeting_, std::nullopt); }

private:
    void handle(const TransportEvent& event);
    void handleInputs(const Inputs& inputs);
    void greetingTooEarly();
    void handleHash(const StateHash& hash);
    void compareHashes();
    void send(const Message& message);
    void sendUnordered(const Message& message);
    void sendSamples(uint32_t firstPoll, std::vector<uint8_t> samples);
    void finish(EndReason reason, std::string message);
    // A resumable session pauses where finish() would end a session that is not.
    void lose(EndReason reason, std::string message);
    void ping();
    void sendRecent();
    int wantedDelay() const;

    Side side_;
    Transport& transport_;
    Clock clock_;
    LockstepConfig config_;

    uint32_t nextPoll_ = 0;
    // This side's samples for polls nextPoll_, nextPoll_ + 1, ...; its length is the delay.
    std::deque<uint8_t> local_;
    // The other side's samples from nextPoll_ on, as they arrive (in any order).
    std::deque<std::optional<uint8_t>> remote_;
    // The latest samples this side sent, for polls recentFirst_, ...: they go out again,
    // unordered, with every flush that has new ones, so that one lost packet costs the other
    // side a frame rather than a resend.
    std::deque<uint8_t> recent_;
    uint32_t recentFirst_ = 0;
    bool recentChanged_ = false;
    std::optional<uint64_t> lastRecentMs_;
    int delay_ = 0;
    bool submitted_ = false;
    KeyState merged_{};
    uint8_t lastSamples_[2] = {0, 0};

    std::map<uint32_t, uint64_t> localHashes_;
    std::map<uint32_t, uint64_t> remoteHashes_;
    uint32_t nextLocalFrame_ = 0;
    uint32_t nextCompareFrame_ = 0;

    uint64_t startMs_ = 0;
    uint64_t lastHeardMs_ = 0;
    uint64_t lastPingMs_ = 0;
    std::optional<uint64_t> waitingSinceMs_;
    std::optional<uint64_t> lastSubmitMs_;
    double pollIntervalMs_ = 0.0;
    std::deque<uint32_t> rttSamples_;
    std::optional<double> rttMs_;
    double rttVarianceMs_ = 0.0;
    int wantedHeld_ = 0;

    std::optional<uint64_t> interruptedSinceMs_;
    // After resumeAfresh(), until the new program's first state: it plays the match so far
    // first, for as long as that takes, and answers probes meanwhile.
    bool peerCatchingUp_ = false;
    EndReason end_ = EndReason::None;
    std::string endMessage_;
    std::optional<uint32_t> outOfStepFrame_;
    std::optional<TransportEvent> greeting_;
    LockstepStats stats_;
};

}  // namespace net
