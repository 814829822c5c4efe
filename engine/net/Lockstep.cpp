#include "engine/net/Lockstep.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace net {

namespace {

// How far ahead of the current poll the other side's inputs may run, and how many frames'
// hashes may wait for their partner: far beyond what two honest programs reach (each waits
// for the other within its delay), and small enough to bound the memory a peer can take.
constexpr uint32_t kInputWindow = 256;
constexpr uint32_t kHashWindow = 1024;
// Round trips longer than this are not measurements but a confused peer.
constexpr uint32_t kLongestRoundTripMs = 60000;
// Samples sent again with each flush: the longest delay and as many polls again.
constexpr std::size_t kRecentSamples = 16;
static_assert(kRecentSamples <= kMaxInputsPerMessage);
// The delay is chosen for the polls of the frames. Polls closer together are a loop waiting
// for a key, which the lockstep paces by itself; polls further apart are a pause between
// phases, after which the frames come back at their own rate.
constexpr double kShortestPollMs = 25.0;
constexpr double kLongestPollMs = 60.0;
// The latest samples go again at most this often: once a frame, not once a key-wait poll.
constexpr uint64_t kRecentEveryMs = 30;
// While nothing new is sent (this side waits, or the game pauses between phases) the latest
// samples still go again this often: after a burst of loss the other side may be waiting for
// exactly these, and the reliable copy is resent only once its doubled interval runs out.
constexpr uint64_t kRecentRepeatMs = 100;
// Round-trip probes the estimate is taken from (one every pingEveryMs).
constexpr std::size_t kRoundTripWindow = 9;

std::string seconds(uint32_t ms) {
    const uint32_t whole = ms / 1000;
    const uint32_t tenth = (ms % 1000) / 100;
    return std::to_string(whole) + (tenth != 0 ? "." + std::to_string(tenth) : "") + " seconds";
}

}  // namespace

Lockstep::Lockstep(Side side, Transport& transport, Clock clock, LockstepConfig config)
    : side_(side), transport_(transport), clock_(std::move(clock)), config_(config) {
    config_.minDelay = std::max(config_.minDelay, 1);
    config_.maxDelay = std::max(config_.maxDelay, config_.minDelay);
    if (config_.resumable) {
        // resume() sends the recent samples again, which must reach back two delays.
        config_.maxDelay = std::min(config_.maxDelay, static_cast<int>(kRecentSamples / 2));
        config_.minDelay = std::min(config_.minDelay, config_.maxDelay);
    }
    delay_ = std::clamp(config_.initialDelay, config_.minDelay, config_.maxDelay);
    stats_.delay = delay_;
    stats_.maxDelay = delay_;
    nextPoll_ = config_.firstPoll;
    nextLocalFrame_ = config_.firstFrame;
    nextCompareFrame_ = config_.firstFrame;
    const uint64_t now = clock_();
    startMs_ = now;
    lastHeardMs_ = now;
    // The first polls have no sample yet: both sides play them with nothing pressed.
    local_.assign(static_cast<std::size_t>(delay_), 0);
    sendSamples(nextPoll_, std::vector<uint8_t>(local_.begin(), local_.end()));
    ping();
}

void Lockstep::submit(uint8_t sample) {
    if (ended() || submitted_) {
        return;
    }
    const uint64_t now = clock_();
    if (lastSubmitMs_) {
        const double interval = std::min(static_cast<double>(now - *lastSubmitMs_), 1000.0);
        if (interval >= kShortestPollMs && interval <= kLongestPollMs) {
            pollIntervalMs_ =
                pollIntervalMs_ == 0.0 ? interval : pollIntervalMs_ * 0.9 + interval * 0.1;
        }
    }
    lastSubmitMs_ = now;

    const int wanted = wantedDelay();
    wantedHeld_ = wanted == delay_ ? 0 : wantedHeld_ + 1;
    const uint32_t first = nextPoll_ + static_cast<uint32_t>(local_.size());
    if (wantedHeld_ >= config_.delayHoldPolls && wanted > delay_) {
        // One step longer: this sample also stands for the poll after it.
        local_.push_back(sample);
        local_.push_back(sample);
        sendSamples(first, {sample, sample});
        ++delay_;
    } else if (wantedHeld_ >= config_.delayHoldPolls && wanted < delay_) {
        // One step shorter: this sample is never played; the queue already covers this poll.
        --delay_;
    } else {
        local_.push_back(sample);
        sendSamples(first, {sample});
    }
    if (wantedHeld_ >= config_.delayHoldPolls) {
        wantedHeld_ = 0;
        ++stats_.delayChanges;
    }
    stats_.delay = delay_;
    stats_.maxDelay = std::max(stats_.maxDelay, delay_);
    submitted_ = true;
}

Lockstep::Status Lockstep::advance() {
    pump();
    if (ended()) {
        return Status::Ended;
    }
    const uint64_t now = clock_();
    if (submitted_ && !remote_.empty() && remote_.front().has_value()) {
        const uint8_t mine = local_.front();
        const uint8_t theirs = *remote_.front();
        lastSamples_[side_] = mine;
        lastSamples_[1 - side_] = theirs;
        merged_ = mergeSamples(lastSamples_[kLeft], lastSamples_[kRight]);
        local_.pop_front();
        remote_.pop_front();
        ++nextPoll_;
        ++stats_.polls;
        submitted_ = false;
        if (waitingSinceMs_) {
            const uint64_t waited = now - *waitingSinceMs_;
            if (waited >= config_.stallMs) {
                ++stats_.stalls;
            }
            stats_.longestWaitMs =
                std::max(stats_.longestWaitMs,
                         static_cast<uint32_t>(std::min<uint64_t>(waited, UINT32_MAX)));
            waitingSinceMs_.reset();
        }
        return Status::Ready;
    }
    if (greeting_ && submitted_) {
        // The host greeted for its next match, yet this poll has no input of its: it
        // cannot come any more.
        greetingTooEarly();
        return Status::Ended;
    }
    if (!waitingSinceMs_) {
        waitingSinceMs_ = now;
    } else if (!interrupted() && !peerCatchingUp_ &&
               now - *waitingSinceMs_ > config_.silenceLimitMs) {
        lose(EndReason::Silent,
             "no input from the other player for " + seconds(config_.silenceLimitMs));
        return ended() ? Status::Ended : Status::Waiting;
    }
    return Status::Waiting;
}

bool Lockstep::showWaiting() const {
    return !ended() && waitingSinceMs_ && clock_() - *waitingSinceMs_ >= config_.lateNoticeMs;
}

void Lockstep::pump() {
    // An interrupted session leaves the transport to whoever brings the other program back.
    if (ended() || interrupted()) {
        return;
    }
    while (!greeting_) {
        std::optional<TransportEvent> event = transport_.receive();
        if (!event) {
            break;
        }
        handle(*event);
        if (ended()) {
            transport_.flush();
            return;
        }
        if (interrupted()) {
            return;
        }
    }
    const uint64_t now = clock_();
    // A held greeting stops the reading, not the host: it is there.
    if (!greeting_ && now - lastHeardMs_ > config_.silenceLimitMs) {
        lose(EndReason::Silent,
             "the other player has not answered for " + seconds(config_.silenceLimitMs));
        return;
    }
    if (now - lastPingMs_ >= config_.pingEveryMs) {
        ping();
    }
    sendRecent();
    // Everything sent since the last call (input, state, answers) leaves in one go.
    transport_.flush();
}

void Lockstep::handle(const TransportEvent& event) {
    switch (event.kind) {
        case TransportEvent::Kind::Connected:
            return;
        case TransportEvent::Kind::Lost:
            lose(EndReason::Lost, "the connection to the other player was lost");
            return;
        case TransportEvent::Kind::Packet:
            break;
    }
    stats_.bytesReceived += event.bytes.size();
    lastHeardMs_ = clock_();
    Decoded decoded = decode(event.bytes);
    if (!decoded.message) {
        send(Goodbye{GoodbyeReason::Error});
        finish(EndReason::Malformed,
               "the other program sent a message that cannot be read: " + decoded.error);
        return;
    }
    Message& message = *decoded.message;
    if (const auto* inputs = std::get_if<Inputs>(&message)) {
        handleInputs(*inputs);
    } else if (const auto* hash = std::get_if<StateHash>(&message)) {
        handleHash(*hash);
    } else if (const auto* probe = std::get_if<Ping>(&message)) {
        sendUnordered(Pong{probe->stamp});
    } else if (const auto* answer = std::get_if<Pong>(&message)) {
        const auto now = static_cast<uint32_t>(clock_());
        const uint32_t sample = now - answer->stamp;
        // An answer to a probe sent before this session began is a late one from the last.
        const uint32_t sinceStart = now - static_cast<uint32_t>(startMs_);
        if (sample <= kLongestRoundTripMs && sample <= sinceStart) {
            // The median of the latest probes, and how far the slower half reaches above it:
            // an answer held up while the other program was busy (loading the next phase,
            // say) is not the network's round trip and must not raise the delay for good.
            rttSamples_.push_back(sample);
            if (rttSamples_.size() > kRoundTripWindow) {
                rttSamples_.pop_front();
            }
            std::vector<uint32_t> sorted(rttSamples_.begin(), rttSamples_.end());
            std::sort(sorted.begin(), sorted.end());
            const uint32_t median = sorted[sorted.size() / 2];
            rttMs_ = median;
            rttVarianceMs_ = sorted[sorted.size() * 3 / 4] - median;
            stats_.roundTripMs = median;
        }
    } else if (const auto* goodbye = std::get_if<Goodbye>(&message)) {
        finish(EndReason::Left, goodbye->reason == GoodbyeReason::Error
                                    ? "the other program ended the session"
                                    : "the other player left the match");
    } else if (const auto* refusal = std::get_if<Refusal>(&message)) {
        finish(
            refusal->reason == RefusalReason::OutOfStep ? EndReason::OutOfStep : EndReason::Refused,
            refusal->text.empty() ? "the other player refused to go on" : refusal->text);
    } else if (side_ == kRight) {
        greeting_ = event;
    } else {
        greetingTooEarly();
    }
}

void Lockstep::greetingTooEarly() {
    send(Goodbye{GoodbyeReason::Error});
    transport_.flush();
    finish(EndReason::Malformed, "the other program sent a greeting in the middle of a match");
}

void Lockstep::handleInputs(const Inputs& inputs) {
    if (inputs.match != config_.match) {
        return;  // a late copy from an earlier match
    }
    for (std::size_t i = 0; i < inputs.samples.size(); ++i) {
        const uint64_t poll = uint64_t{inputs.firstPoll} + i;
        const uint8_t sample = inputs.samples[i];
        if (poll < nextPoll_) {
            continue;  // a copy of one already played
        }
        const uint64_t offset = poll - nextPoll_;
        if (offset >= kInputWindow) {
            send(Goodbye{GoodbyeReason::Error});
            finish(EndReason::Malformed, "the other program sent an input for poll " +
                                             std::to_string(poll) + " while this one is at " +
                                             std::to_string(nextPoll_));
            return;
        }
        if (remote_.size() <= offset) {
            remote_.resize(offset + 1);
        }
        std::optional<uint8_t>& slot = remote_[offset];
        if (slot && *slot != sample) {
            send(Goodbye{GoodbyeReason::Error});
            finish(EndReason::Malformed,
                   "the other program sent two inputs for poll " + std::to_string(poll));
            return;
        }
        slot = sample;
    }
}

void Lockstep::submitHash(uint32_t frame, uint64_t hash) {
    if (ended()) {
        return;
    }
    if (!interrupted()) {
        send(StateHash{frame, hash});  // else it goes with the others unconfirmed on resume()
    }
    localHashes_[frame] = hash;
    nextLocalFrame_ = std::max(nextLocalFrame_, frame + 1);
    // Counted as played, not as compared: the side that ends first never sees the other's
    // last states, and both summaries must count the same match alike.
    stats_.frames = nextLocalFrame_;
    compareHashes();
    if (!ended() && localHashes_.size() > kHashWindow) {
        send(Goodbye{GoodbyeReason::Error});
        finish(EndReason::Malformed, "the other program stopped sending its state");
    }
}

void Lockstep::handleHash(const StateHash& hash) {
    if (hash.frame < nextCompareFrame_) {
        return;  // compared already: a copy
    }
    if (uint64_t{hash.frame} >= uint64_t{nextLocalFrame_} + kHashWindow) {
        send(Goodbye{GoodbyeReason::Error});
        finish(EndReason::Malformed, "the other program sent the state of frame " +
                                         std::to_string(hash.frame) + " while this one is at " +
                                         std::to_string(nextLocalFrame_));
        return;
    }
    const auto known = remoteHashes_.find(hash.frame);
    if (known != remoteHashes_.end() && known->second != hash.hash) {
        send(Goodbye{GoodbyeReason::Error});
        finish(EndReason::Malformed,
               "the other program sent two states for frame " + std::to_string(hash.frame));
        return;
    }
    remoteHashes_[hash.frame] = hash.hash;
    peerCatchingUp_ = false;
    compareHashes();
}

void Lockstep::compareHashes() {
    // In frame order, so that the first frame that differs is the one reported.
    while (true) {
        const auto mine = localHashes_.find(nextCompareFrame_);
        const auto theirs = remoteHashes_.find(nextCompareFrame_);
        if (mine == localHashes_.end() || theirs == remoteHashes_.end()) {
            return;
        }
        if (mine->second != theirs->second) {
            const uint32_t frame = nextCompareFrame_;
            const std::string text =
                "the two games went out of step at frame " + std::to_string(frame);
            send(Refusal{RefusalReason::OutOfStep, text});
            outOfStepFrame_ = frame;
            finish(EndReason::OutOfStep, text);
            return;
        }
        localHashes_.erase(mine);
        remoteHashes_.erase(theirs);
        ++nextCompareFrame_;
        ++stats_.framesCompared;
    }
}

void Lockstep::leave(GoodbyeReason reason) {
    if (ended()) {
        return;
    }
    send(Goodbye{reason});
    transport_.flush();
    finish(EndReason::Closed, "the session is over");
}

void Lockstep::lose(EndReason reason, std::string message) {
    if (!config_.resumable) {
        finish(reason, std::move(message));
        return;
    }
    if (!interrupted()) {
        interruptedSinceMs_ = clock_();
        ++stats_.interruptions;
    }
}

uint64_t Lockstep::interruptedForMs() const {
    return interruptedSinceMs_ ? clock_() - *interruptedSinceMs_ : 0;
}

void Lockstep::resume() {
    if (ended() || !interrupted()) {
        return;
    }
    const uint64_t now = clock_();
    if (stats_.interruptionMs.size() < kMaxInterruptionsKept) {
        stats_.interruptionMs.push_back(
            static_cast<uint32_t>(std::min<uint64_t>(now - *interruptedSinceMs_, UINT32_MAX)));
    }
    interruptedSinceMs_.reset();
    lastHeardMs_ = now;
    if (waitingSinceMs_) {
        waitingSinceMs_ = now;  // the interruption is no stall of the link
    }
    // The two sides are at most a delay apart, and the recent samples reach back two of the
    // longest delays: they cover every sample the other side can still be waiting for.
    if (!recent_.empty()) {
        for (std::size_t at = 0; at < recent_.size(); at += kMaxInputsPerMessage) {
            const std::size_t n = std::min(kMaxInputsPerMessage, recent_.size() - at);
            Inputs run;
            run.match = config_.match;
            run.firstPoll = recentFirst_ + static_cast<uint32_t>(at);
            run.samples.assign(recent_.begin() + static_cast<std::ptrdiff_t>(at),
                               recent_.begin() + static_cast<std::ptrdiff_t>(at + n));
            send(run);
        }
    }
    // Those the other side has compared already it passes over as copies.
    for (const auto& [frame, hash] : localHashes_) {
        send(StateHash{frame, hash});
    }
    ping();
    transport_.flush();
}

void Lockstep::resumeAfresh() {
    if (ended() || !interrupted()) {
        return;
    }
    // Nothing played here came from those: this side is still waiting at nextPoll_.
    remote_.clear();
    remoteHashes_.clear();
    // The new program checked the frames so far against the record; it compares from here.
    localHashes_.erase(localHashes_.begin(), localHashes_.lower_bound(nextLocalFrame_));
    nextCompareFrame_ = nextLocalFrame_;
    peerCatchingUp_ = true;
    resume();
}

void Lockstep::send(const Message& message) {
    const std::vector<uint8_t> bytes = encode(message);
    stats_.bytesSent += bytes.size();
    transport_.send(bytes);
}

void Lockstep::sendUnordered(const Message& message) {
    const std::vector<uint8_t> bytes = encode(message);
    stats_.bytesSent += bytes.size();
    transport_.sendUnordered(bytes);
}

void Lockstep::sendSamples(uint32_t firstPoll, std::vector<uint8_t> samples) {
    // Samples are sent in poll order without gaps, so the recent ones are one run.
    if (recent_.empty()) {
        recentFirst_ = firstPoll;
    }
    recent_.insert(recent_.end(), samples.begin(), samples.end());
    while (recent_.size() > kRecentSamples) {
        recent_.pop_front();
        ++recentFirst_;
    }
    recentChanged_ = true;
    for (std::size_t at = 0; at < samples.size(); at += kMaxInputsPerMessage) {
        const std::size_t n = std::min(kMaxInputsPerMessage, samples.size() - at);
        Inputs run;
        run.match = config_.match;
        run.firstPoll = firstPoll + static_cast<uint32_t>(at);
        run.samples.assign(samples.begin() + static_cast<std::ptrdiff_t>(at),
                           samples.begin() + static_cast<std::ptrdiff_t>(at + n));
        send(run);
    }
}

void Lockstep::sendRecent() {
    const uint64_t now = clock_();
    const uint64_t every = recentChanged_ ? kRecentEveryMs : kRecentRepeatMs;
    if (recent_.empty() || (lastRecentMs_ && now - *lastRecentMs_ < every)) {
        return;
    }
    recentChanged_ = false;
    lastRecentMs_ = now;
    Inputs copy;
    copy.match = config_.match;
    copy.firstPoll = recentFirst_;
    copy.samples.assign(recent_.begin(), recent_.end());
    sendUnordered(copy);
}

void Lockstep::ping() {
    lastPingMs_ = clock_();
    sendUnordered(Ping{static_cast<uint32_t>(lastPingMs_)});
}

int Lockstep::wantedDelay() const {
    const double pollMs = config_.pollMs > 0 ? config_.pollMs : pollIntervalMs_;
    if (!rttMs_ || pollMs <= 0.0) {
        return delay_;
    }
    // This side's sample for poll p + d, sent at poll p, must cross before the other side
    // reaches p + d, about d poll intervals later.
    const double needMs = *rttMs_ / 2 + rttVarianceMs_ + config_.marginMs;
    const int wanted = static_cast<int>(needMs / pollMs) + 1;
    return std::clamp(wanted, config_.minDelay, config_.maxDelay);
}

void Lockstep::finish(EndReason reason, std::string message) {
    if (ended()) {
        return;
    }
    end_ = reason;
    endMessage_ = std::move(message);
}

std::string Lockstep::summary() const {
    return "network session: " + std::to_string(stats_.frames) + " frames, " +
           std::to_string(stats_.polls) + " polls, input delay " + std::to_string(stats_.delay) +
           " (at most " + std::to_string(stats_.maxDelay) + ", " +
           std::to_string(stats_.delayChanges) + " changes), round trip " +
           std::to_string(stats_.roundTripMs) + " ms, " + std::to_string(stats_.stalls) +
           " stalls (longest wait " + std::to_string(stats_.longestWaitMs) + " ms), " +
           std::to_string(stats_.bytesSent) + " bytes sent, " +
           std::to_string(stats_.bytesReceived) + " received, " + interruptionsLine();
}

std::string Lockstep::interruptionsLine() const {
    std::string line = std::to_string(stats_.interruptions) +
                       (stats_.interruptions == 1 ? " interruption" : " interruptions");
    std::string lengths;
    for (const uint32_t ms : stats_.interruptionMs) {
        lengths += (lengths.empty() ? "" : ", ") + seconds(ms);
    }
    if (interrupted() && stats_.interruptionMs.size() < kMaxInterruptionsKept) {
        // The one the session ended in.
        lengths +=
            (lengths.empty() ? "" : ", ") +
            seconds(static_cast<uint32_t>(std::min<uint64_t>(interruptedForMs(), UINT32_MAX)));
    }
    return lengths.empty() ? line : line + " (" + lengths + ")";
}

}  // namespace net
